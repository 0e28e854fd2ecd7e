#include "tools/formhost/script/expectations.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/text_pieces.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {

bool Expectations::Report(const Command& command, Check check) {
  const std::string problem = (this->*check)(command);
  const std::string text = command.source.substr(std::min<size_t>(7, command.source.size()));
  Transcript& out = run_.Out();
  out.Write(Record{"expect",
                   command.line,
                   ShowLine(text),
                   {WordsField("", problem.empty() ? "met" : "FAILED")},
                   Record::Show::kReadableOnly});
  std::vector<Field> json = {BoolField("met", problem.empty()), TextField("text", text)};
  if (!problem.empty()) {
    json.push_back(TextField("message", problem));
  }
  out.Write(Record{"expect", command.line, "", {}, Record::Show::kJsonOnly, json});
  if (problem.empty()) {
    ++run_.expectationsMet;
    return true;
  }
  const std::string where = run_.Where(command, problem);
  run_.failures.push_back(where);
  out.Write(Record{"failure", command.line, where, {}, Record::Show::kReadableOnly});
  return false;
}

bool Expectations::EventMatches(const FormEvent& event, const Command& command) const {
  if (event.eventType != command.args[0].number) {
    return false;
  }
  if (command.Has("form") && host_.FormName(event.form) != command.Text("form")) {
    return false;
  }
  if (command.Has("item") && event.itemNumber != command.Number("item")) {
    return false;
  }
  if (command.Has("user") && event.userValue != command.Number("user")) {
    return false;
  }
  if (command.Has("target") && event.eventTarget != command.Number("target")) {
    return false;
  }
  if (command.Has("name") && Lower(event.itemName) != Lower(command.Text("name"))) {
    return false;
  }
  if (command.Has("value") && (!event.value || *event.value != command.Text("value"))) {
    return false;
  }
  return true;
}

std::string Expectations::DescribeEvent(const FormEvent& event) const {
  std::string text = "event " + std::to_string(event.eventType) + " (" +
                     EventName(event.eventType) + ") form " + host_.FormName(event.form) +
                     " item " + std::to_string(event.itemNumber);
  // Appended piece by piece: GCC 12's -Wrestrict misreads " " + string here.
  if (!event.itemName.empty()) {
    text.append(" ").append(ShowText(event.itemName));
  }
  text.append(" user ").append(std::to_string(event.userValue));
  if (event.value) {
    text.append(" value ").append(ShowText(*event.value));
  }
  return text;
}

namespace {

std::string ExpectNumber(const std::string& field, uint64_t want, uint64_t got) {
  if (want == got) {
    return "";
  }
  return "expected " + field + " " + std::to_string(want) + ", got " + std::to_string(got);
}

}  // namespace

std::string Expectations::ReturnCode(const Command& command) {
  const BridgeRequest& request = forms_.Last().request;
  uint32_t want = static_cast<uint32_t>(command.args[0].number);
  if (want == request.returnCode) {
    return "";
  }
  return ("expected returnCode " + std::to_string(want) + " (" + ReturnCodeMeaning(want) +
          "), got " + std::to_string(request.returnCode) + " (" +
          ReturnCodeMeaning(request.returnCode) + ")");
}

std::string Expectations::Handle(const Command& command) {
  const Value& v = command.args[0];
  uint32_t want =
      v.type == Value::Type::kNumber ? static_cast<uint32_t>(v.number) : forms_.NamedHandle(v.text);
  return ExpectNumber("handle", want, forms_.Last().request.handle);
}

std::string Expectations::Count(const Command& command) {
  return ExpectNumber("count", command.args[0].number, forms_.Last().request.count);
}

std::string Expectations::EntryValue(const Command& command) {
  size_t k = static_cast<size_t>(command.args[0].number);
  return ExpectNumber("itemValue of entry " + std::to_string(k), command.args[1].number,
                      forms_.Last().table[k - 1].itemValue);
}

std::string Expectations::Buffer(const Command& command) {
  size_t k = static_cast<size_t>(command.args[0].number);
  const auto& bytes = forms_.Last().buffers[k - 1];
  size_t size = forms_.Last().shownSizes[k - 1];
  std::string got(bytes.begin(), bytes.begin() + static_cast<long>(size));
  std::string want = command.args[1].text;
  if (want.size() < size) {
    want.append(size - want.size(), ' ');
  }
  if (got == want) {
    return "";
  }
  return ("expected buffer " + std::to_string(k) + " " + ShowText(want) + ", got " + ShowText(got));
}

std::string Expectations::Text(const Command& command) {
  std::string got(forms_.Last().text.begin(), forms_.Last().text.end() - 1);
  if (got == command.args[0].text) {
    return "";
  }
  return ("expected text " + ShowText(command.args[0].text) + ", got " + ShowText(got));
}

std::string Expectations::Event(const Command& command) {
  for (size_t i = run_.cursors.event; i < host_.events.size(); ++i) {
    if (EventMatches(host_.events[i], command)) {
      run_.cursors.event = i + 1;
      return "";
    }
  }
  std::string seen;
  for (size_t i = run_.cursors.event; i < host_.events.size(); ++i) {
    seen += "\n    " + DescribeEvent(host_.events[i]);
  }
  return ("expected event " + std::to_string(command.args[0].number) + " (" +
          EventName(static_cast<uint32_t>(command.args[0].number)) + ") with the given fields; " +
          (seen.empty() ? "no event came" : "the events not yet matched are:" + seen));
}

std::string Expectations::NoEvent(const Command& /*command*/) {
  if (host_.events.size() == run_.step.events) {
    return "";
  }
  return ("expected no event from the step before, got " +
          DescribeEvent(host_.events[run_.step.events]));
}

std::string Expectations::Trace(const Command& command) {
  std::string want = TrimRight(command.args[0].text);
  for (size_t i = run_.cursors.trace; i < host_.traces.size(); ++i) {
    if (TrimRight(host_.traces[i]) == want) {
      run_.cursors.trace = i + 1;
      return "";
    }
  }
  std::string seen;
  for (size_t i = run_.cursors.trace; i < host_.traces.size(); ++i) {
    seen += "\n    " + ShowText(TrimRight(host_.traces[i]));
  }
  return ("expected the trace line " + ShowText(want) + "; " +
          (seen.empty() ? "no trace line came" : "the lines not yet matched are:" + seen));
}

std::string Expectations::NoTrace(const Command& /*command*/) {
  if (host_.traces.size() == run_.step.traces) {
    return "";
  }
  return ("expected no trace line from the step before, got " +
          ShowText(TrimRight(host_.traces[run_.step.traces])));
}

size_t Expectations::FindHostRequest(const Command& command, size_t from) const {
  for (size_t i = from; i < host_.requests.size(); ++i) {
    const HostRequestSeen& seen = host_.requests[i];
    if (seen.request == command.args[0].number &&
        (!command.Has("target") || seen.target == command.Number("target")) &&
        (!command.Has("status") || seen.status == command.Number("status"))) {
      return i;
    }
  }
  return host_.requests.size();
}

namespace {

std::string HostRequestWords(const Command& command) {
  return "host request " + std::to_string(command.args[0].number) +
         (command.Has("target") ? " for target " + std::to_string(command.Number("target")) : "");
}

}  // namespace

std::string Expectations::Host(const Command& command) {
  const size_t found = FindHostRequest(command, run_.cursors.request);
  if (found == host_.requests.size()) {
    return ("expected " + HostRequestWords(command) + " since the last one matched, none was made");
  }
  run_.cursors.request = found + 1;
  return "";
}

std::string Expectations::NoHost(const Command& command) {
  if (FindHostRequest(command, run_.step.requests) != host_.requests.size()) {
    return ("expected no " + HostRequestWords(command) + " in the step before, one was made");
  }
  return "";
}

// "expect registered N" and "expect not registered N".
std::string Expectations::Registered(const Command& command) {
  uint32_t target = static_cast<uint32_t>(command.args[0].number);
  bool registered = host_.UpdateRegistered(target);
  if (registered == (command.verbId == Verb::kExpectRegistered)) {
    return "";
  }
  return ("expected object " + std::to_string(target) +
          (registered ? " not to be registered for updates, it is"
                      : " to be registered for updates, it is not"));
}

std::string Expectations::PeerSaw(const Command& command) {
  const std::string& name = command.args[0].text;
  Peer* peer = peers_.Find(name);
  if (peer == nullptr) {
    return ("expected peer " + name + " to have run, it has not");
  }
  if (command.Has("ok") && !peer->lastOk) {
    return ("expected the last action of peer " + name + " to succeed, it failed");
  }
  if (command.Has("failed") && peer->lastOk) {
    return ("expected the last action of peer " + name + " to fail, it succeeded");
  }
  if (command.Has("ended") && !peer->ended) {
    return "expected the partner of peer " + name + " to have ended the conversation, " +
           (peer->conversation != nullptr ? "it is still open" : "the peer ended it itself");
  }
  if (command.Has("pairs")) {
    return PeerPairs(command, *peer);
  }
  if (command.Has("value")) {
    return PeerValue(command, *peer);
  }
  return "";
}

namespace {

// The SERVICE<TAB>TOPIC lines of a listing, in lower case and sorted: the
// order servers answer in is theirs, not the script's.
std::vector<std::string> PairLines(const std::string& listing) {
  std::vector<std::string> lines;
  for (const std::string& line : TextPieces(listing, '\n')) {
    if (!line.empty() && line.rfind("  ", 0) != 0) {
      lines.push_back(Lower(line));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

// The service and topic pairs of the peer's last list.
std::string Expectations::PeerPairs(const Command& command, const Peer& peer) {
  const PeerReceipt* listed = nullptr;
  for (const PeerReceipt& receipt : peer.receipts) {
    if (receipt.how == "list") {
      listed = &receipt;
    }
  }
  const std::string want = command.Text("pairs");
  if (listed == nullptr) {
    return "expected peer " + peer.name + " to have listed " + ShowText(want) +
           ", it has listed nothing";
  }
  if (PairLines(listed->value) != PairLines(want)) {
    return "expected peer " + peer.name + " to have listed " + ShowText(want) + ", it listed " +
           ShowText(listed->value);
  }
  return "";
}

// The last value peer P received (for item I), or with "number N" the N-th.
std::string Expectations::PeerValue(const Command& command, const Peer& peer) {
  const std::string& name = peer.name;
  const uint64_t wanted = command.Has("number") ? command.Option("number").number : 0;
  const PeerReceipt* found = nullptr;
  uint64_t seen = 0;
  for (const PeerReceipt& receipt : peer.receipts) {
    if (command.Has("item") && Lower(receipt.item) != Lower(command.Text("item"))) {
      continue;
    }
    if (wanted == 0 || ++seen == wanted) {
      found = &receipt;
    }
    if (wanted != 0 && seen == wanted) {
      break;
    }
  }
  run_.cursors.peerSeen[name] = peer.receipts.size();
  const std::string want = command.Text("value");
  const std::string which =
      wanted == 0 ? "its last " : "its value " + std::to_string(wanted) + ", a ";
  if (found == nullptr) {
    return "expected peer " + name + " to have received " + ShowText(want) +
           (wanted == 0
                ? ", it received nothing"
                : " as value " + std::to_string(wanted) + ", it received " + std::to_string(seen));
  }
  if (found->value != want) {
    return "expected peer " + name + " to have received " + ShowText(want) + ", " + which +
           found->how + ", brought " + ShowText(found->value);
  }
  return "";
}

}  // namespace ruzid::formhost
