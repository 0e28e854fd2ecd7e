#include "tools/formhost/script/script_checker.h"

#include "tools/formhost/script/script_grammar.h"

namespace ruzid::formhost {

void ScriptChecker::Check(Command& command) {
  const VerbRule& rule = RuleOf(command.verbId);
  if (rule.check != nullptr) {
    LineReader reader(fileName_, command.line);
    (this->*rule.check)(reader, command);
  }
}

void ScriptChecker::AttachItem(const LineReader& reader, Command* call, Command& item) {
  if (call == nullptr) {
    reader.Fail("expected a call before an item line");
  }
  ItemLine line;
  line.line = item.line;
  line.name = item.args[0].text;
  line.zeroPadded = item.Has("zeros");
  int lengths = item.Has("value") + item.Has("target") + item.Has("length");
  if (lengths > 1) {
    reader.Fail("expected only one of value, target, length on an item line");
  }
  for (const char* key : {"value", "target", "length"}) {
    if (item.Has(key)) {
      line.value = item.Number(key);
    }
  }
  if (item.Has("buffer")) {
    line.buffer = item.Text("buffer");
  }
  if (item.Has("size")) {
    line.size = item.Number("size");
  }
  if (line.name.size() > 256) {
    reader.Fail("expected an item name of at most 256 bytes");
  }
  if (line.size && *line.size > 1 << 20) {
    reader.Fail("expected a buffer size of at most 1048576");
  }
  // The bridge may read or write itemValue bytes of the buffer, so formhost
  // makes the buffer at least that long.
  if (line.HasBuffer() && line.value && *line.value > 1 << 20) {
    reader.Fail("expected a length of at most 1048576 on an item line with a buffer");
  }
  if (line.buffer && line.size && line.buffer->size() > *line.size) {
    reader.Fail("expected a buffer text no longer than its size");
  }
  if (call->items.size() == 6 && line.HasBuffer()) {
    reader.Fail("expected at most six item lines with buffers (a request has six buffers)");
  }
  call->items.push_back(line);
  lastCallItems_ = call->items.size();
  if (lastCallBuffers_.size() < lastCallItems_) {
    lastCallBuffers_.resize(lastCallItems_);
  }
  lastCallBuffers_[lastCallItems_ - 1] = line.HasBuffer();
}

void ScriptChecker::CheckHostTerm(const LineReader& reader, Command& command) {
  NeedForm(reader, command.args[0].text);
}

void ScriptChecker::CheckEventForm(const LineReader& reader, Command& command) {
  if (command.Has("form")) {
    NeedForm(reader, command.Text("form"));
  }
}

void ScriptChecker::CheckWaitPeer(const LineReader& reader, Command& command) {
  NeedPeer(reader, command.args[0].text);
}

void ScriptChecker::CheckSet(const LineReader& reader, Command& command) {
  if (command.args[0].text != "GXDDESW") {
    reader.Fail("expected GXDDESW after set (the only setting), found " +
                ShowText(command.args[0].text));
  }
  if (callsSeen_) {
    warnings_.push_back(fileName_ + ":" + std::to_string(command.line) +
                        ": set GXDDESW after the first call has no effect (the bridge reads "
                        "it once, at its first call)");
  }
}

void ScriptChecker::CheckHostReads(const LineReader& reader, Command& command) {
  if (command.args[0].text != "on" && command.args[0].text != "off") {
    reader.Fail("expected on or off after host reads, found " + ShowText(command.args[0].text));
  }
}

void ScriptChecker::CheckHostUpdate(const LineReader& reader, Command& command) {
  if (command.Number("code") > 255) {
    reader.Fail("expected a change code from 0 to 255");
  }
  if (command.Has("length") && command.Number("length") > 0xFFFF) {
    reader.Fail("expected a length from 0 to 65535");
  }
}

void ScriptChecker::CheckExpectPeer(const LineReader& reader, Command& command) {
  NeedPeer(reader, command.args[0].text);
  if (!command.Has("value") && !command.Has("ok") && !command.Has("failed") &&
      !command.Has("ended") && !command.Has("pairs")) {
    reader.Fail("expected value, ok, failed, ended or pairs in \"expect peer\"");
  }
  if (command.Has("number") && (!command.Has("value") || command.Option("number").number == 0)) {
    reader.Fail("expected \"number N\" (from 1) with a value in \"expect peer\"");
  }
}

void ScriptChecker::CheckCallField(const LineReader& reader, Command& command) {
  NeedCall(reader, command.verb);
  if (command.verbId == Verb::kExpectHandle && command.args[0].type == Value::Type::kWord &&
      handles_.count(command.args[0].text) == 0) {
    reader.Fail("expected a number or a handle named by \"as\", found " +
                ShowText(command.args[0].text));
  }
  if (command.verbId == Verb::kExpectText && !lastCallHasText_) {
    reader.Fail("expected a call with text before \"expect text\"");
  }
}

void ScriptChecker::CheckEntryField(const LineReader& reader, Command& command) {
  NeedCall(reader, command.verb);
  uint64_t k = command.args[0].number;
  if (k < 1 || k > lastCallItems_) {
    reader.Fail("expected an entry number from 1 to " + std::to_string(lastCallItems_) +
                " (the item lines of the last call), found " + std::to_string(k));
  }
  if (command.verbId == Verb::kExpectBuffer && !lastCallBuffers_[k - 1]) {
    reader.Fail("expected a buffer on item line " + std::to_string(k) + " of the last call");
  }
}

void ScriptChecker::CheckForm(const LineReader& reader, Command& command) {
  const std::string& name = command.args[0].text;
  if (!forms_.insert(name).second) {
    reader.Fail("form " + ShowText(name) + " is defined twice");
  }
  if (command.Has("hostHandle") && !hostHandles_.insert(command.Number("hostHandle")).second) {
    reader.Fail("expected a hostHandle that no other form has");
  }
  if (command.Has("ownerId") && command.Text("ownerId").size() > 9) {
    reader.Fail("expected an ownerId of at most 9 bytes");
  }
}

void ScriptChecker::CheckCall(const LineReader& reader, Command& command) {
  NeedForm(reader, command.args[0].text);
  const std::string& code = command.args[1].text;
  if (code.empty() || code.size() > 4) {
    reader.Fail("expected a function code of 1 to 4 characters, found " + ShowText(code));
  }
  if (command.Has("mode") && command.Number("mode") > 0xFFFF) {
    reader.Fail("expected a mode from 0 to 65535");
  }
  if (command.Has("user") && command.Number("user") > 0xFFFF) {
    reader.Fail("expected a user value from 0 to 65535");
  }
  if (command.Has("service") && command.Text("service").size() > 32) {
    reader.Fail("expected a service name of at most 32 bytes");
  }
  if (command.Has("topic") && command.Text("topic").size() > 256) {
    reader.Fail("expected a topic name of at most 256 bytes");
  }
  if (command.Has("handle") && command.Option("handle").type == Value::Type::kWord &&
      handles_.count(command.Text("handle")) == 0) {
    reader.Fail("expected a number or a handle named by \"as\" in an earlier call, found " +
                ShowText(command.Text("handle")));
  }
  if (command.Has("as")) {
    handles_.insert(command.Text("as"));
  }
  callsSeen_ = true;
  lastCallItems_ = 0;
  lastCallBuffers_.clear();
  lastCallHasText_ = command.Has("text");
}

void ScriptChecker::CheckPeer(const LineReader& reader, Command& command) {
  const std::string& name = command.args[0].text;
  const Verb verb = command.verbId;
  if (verb == Verb::kPeerServe || verb == Verb::kPeerConnect || verb == Verb::kPeerList) {
    peers_.insert(name);
    if (peers_.size() > kMaxPeers) {
      reader.Fail("expected at most " + std::to_string(kMaxPeers) + " peers in a script");
    }
  } else {
    NeedPeer(reader, name);
  }
  if (verb == Verb::kPeerRefuse && !RefusalNamed(command.args[1].text)) {
    reader.Fail("expected " + RefusalWords() + " after refuse, found " +
                ShowText(command.args[1].text));
  }
}

void ScriptChecker::NeedForm(const LineReader& reader, const std::string& name) const {
  if (forms_.count(name) == 0) {
    reader.Fail("expected a form defined by an earlier \"form\" line, found " + ShowText(name));
  }
}

void ScriptChecker::NeedPeer(const LineReader& reader, const std::string& name) const {
  if (peers_.count(name) == 0) {
    reader.Fail(
        "expected a peer started by an earlier \"peer ... serve\" or \"peer ... connect\", "
        "found " +
        ShowText(name));
  }
}

void ScriptChecker::NeedCall(const LineReader& reader, const std::string& verb) const {
  if (!callsSeen_) {
    reader.Fail("expected a call before \"" + verb + "\"");
  }
}

}  // namespace ruzid::formhost
