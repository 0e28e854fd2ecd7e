#include "tools/formhost/script/interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ruzid/dde.h"
#include "tools/formhost/script/clipboard_format.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

constexpr uint32_t kReadRoom = 16400;  // more than any stored value (16385 bytes at most)

// The clipboard format a peer's line names, CF_TEXT when it names none.
UINT PeerFormat(const Command& command) {
  return command.Has("format") ? ParseFormat(command.Option("format")).value_or(CF_TEXT) : CF_TEXT;
}

bool IsServerEvent(uint32_t eventType) {
  return eventType == 4 || eventType == 5;
}

}  // namespace

Interpreter::Interpreter(Transcript& transcript)
    : transcript_(transcript), host_(transcript), peers_(transcript) {
  host_.SetEventNamer([this](FormEvent& event) { NameEvent(event); });
}

// The peers end after the interpreter's own members are gone, and ending
// them runs the bridge's event entries (their conversations end): those
// events must not reach the interpreter any more.
Interpreter::~Interpreter() {
  host_.SetEventNamer(nullptr);
}

void Interpreter::Begin(const std::string& fileName) {
  fileName_ = fileName;
  // A script starts without a trace level; "set GXDDESW" gives it one.
  ClearEnvironment("GXDDESW");
  host_.Bind();
}

bool Interpreter::Step(const Command& command) {
  if (interrupted_ || StopOnInterrupt(command.line)) {
    return false;
  }
  const bool ok = RunCommand(command);
  if (StopOnInterrupt(command.line)) {
    return false;
  }
  if (!ok) {
    if (!keepGoing_) {
      stopped_ = true;
      return false;
    }
  }
  return true;
}

bool Interpreter::StopOnInterrupt(int line) {
  if (!Interrupted()) {
    return false;
  }
  interrupted_ = true;
  stopped_ = true;
  transcript_.Write(
      Record{"note",
             line,
             "interrupted (Ctrl-C): " + fileName_ + " stopped at line " + std::to_string(line),
             {},
             Record::Show::kReadableOnly});
  return true;
}

void Interpreter::EndOfScript() {
  const unsigned failed = static_cast<unsigned>(failures_.size());
  std::vector<Field> fields = {NumberField("expectations met", expectationsMet_)};
  if (failed != 0) {
    fields.push_back(NumberField("failed", failed));
  }
  transcript_.Write(Record{"note", 0, "end of " + fileName_, fields, Record::Show::kReadableOnly});
}

int Interpreter::Finish() {
  if (!interrupted_ && Interrupted()) {
    // Between lines (formhost -i at its prompt): nothing was cut short.
    interrupted_ = true;
    stopped_ = true;
    transcript_.Write(Record{"note",
                             0,
                             "interrupted (Ctrl-C): " + fileName_ + " stopped",
                             {},
                             Record::Show::kReadableOnly});
  }
  StopRecording(nullptr);
  const unsigned failed = static_cast<unsigned>(failures_.size());
  if (!stopped_) {
    EndOfScript();
  }
  if (failed != 0 && keepGoing_) {
    transcript_.Write(Record{"summary",
                             0,
                             std::to_string(failed) + (failed == 1 ? " failure" : " failures") +
                                 " in " + fileName_ + ":",
                             {},
                             Record::Show::kReadableOnly});
    for (const std::string& failure : failures_) {
      transcript_.Write(Record{"summary", 0, "  " + failure, {}, Record::Show::kReadableOnly});
    }
  }
  std::vector<Field> end = {BoolField("passed", failed == 0 && !interrupted_),
                            NumberField("expectations", expectationsMet_ + failed),
                            NumberField("failed", failed)};
  if (interrupted_) {
    end.push_back(BoolField("interrupted", true));
  }
  transcript_.Write(Record{"end", 0, "", {}, Record::Show::kJsonOnly, end});
  return failed == 0 && !interrupted_ ? 0 : 1;
}

bool Interpreter::RunPart(const Script& script) {
  if (partsRun_++ == 0) {
    Begin(script.fileName);
  } else {
    EndOfScript();
    fileName_ = script.fileName;
  }
  for (const Command& command : script.commands) {
    if (!Step(command)) {
      return false;
    }
  }
  return true;
}

int Interpreter::Run(const Script& script) {
  Begin(script.fileName);
  for (const Command& command : script.commands) {
    if (!Step(command)) {
      break;
    }
  }
  return Finish();
}

void Interpreter::Action(const Command& command, const std::string& title,
                         std::vector<Field> fields) {
  transcript_.Write(Record{"action", command.line, title, std::move(fields)});
}

bool Interpreter::Fail(const Command& command, const std::string& message) {
  const std::string where = fileName_ + ":" + std::to_string(command.line) + ": " + message;
  failures_.push_back(where);
  transcript_.Write(Record{"failure",
                           command.line,
                           where,
                           {},
                           Record::Show::kBoth,
                           {TextField("file", fileName_), TextField("message", message)}});
  return false;
}

bool Interpreter::Expectation(const Command& command, CheckOf check) {
  const std::string problem = (this->*check)(command);
  const std::string text = command.source.substr(std::min<size_t>(7, command.source.size()));
  transcript_.Write(Record{"expect",
                           command.line,
                           ShowLine(text),
                           {WordsField("", problem.empty() ? "met" : "FAILED")},
                           Record::Show::kReadableOnly});
  std::vector<Field> json = {BoolField("met", problem.empty()), TextField("text", text)};
  if (!problem.empty()) {
    json.push_back(TextField("message", problem));
  }
  transcript_.Write(Record{"expect", command.line, "", {}, Record::Show::kJsonOnly, json});
  if (problem.empty()) {
    ++expectationsMet_;
    return true;
  }
  const std::string where = fileName_ + ":" + std::to_string(command.line) + ": " + problem;
  failures_.push_back(where);
  transcript_.Write(Record{"failure", command.line, where, {}, Record::Show::kReadableOnly});
  return false;
}

// Remembers which line posted the notices that DDEML may deliver later
// (registrations, advise data), so that their records can say so.
void Interpreter::NotePostings(const Command& command) {
  const int line = command.line;
  switch (command.verbId) {
    case Verb::kPeerServe:
      peers_.NotePosting(XTYP_REGISTER, command.args[1].text, line);
      break;
    case Verb::kPeerUnregister:
    case Verb::kPeerEnd: {
      Peer* peer = peers_.Find(command.args[0].text);
      if (peer != nullptr && peer->serving) {
        peers_.NotePosting(XTYP_UNREGISTER, peer->service, line);
      }
      break;
    }
    case Verb::kPeerValue:
      peers_.NotePosting(XTYP_ADVDATA, command.args[1].text, line);
      break;
    case Verb::kHostUpdate:
      peers_.NotePosting(XTYP_ADVDATA, "", line);
      break;
    case Verb::kHostTerm:
      for (const std::string& service : formServices_) {
        peers_.NotePosting(XTYP_UNREGISTER, service, line);
      }
      break;
    case Verb::kCall:
      NoteCallPostings(command);
      break;
    default:
      break;
  }
}

void Interpreter::NoteCallPostings(const Command& command) {
  const int line = command.line;
  const std::string code = Lower(command.args[1].text);
  if (code == "srvr" && command.Has("service")) {
    formServices_.push_back(command.Text("service"));
    peers_.NotePosting(XTYP_REGISTER, command.Text("service"), line);
  } else if (code == "disc" || code == "term" || code == "trmc") {
    for (const std::string& service : formServices_) {
      peers_.NotePosting(XTYP_UNREGISTER, service, line);
    }
  } else if (code == "updt") {
    for (const ItemLine& item : command.items) {
      peers_.NotePosting(XTYP_ADVDATA, item.name, line);
    }
  }
}

bool Interpreter::RunCommand(const Command& command) {
  const Handler& handler = HandlerOf(command.verbId);
  if (handler.stage == Stage::kExpectation) {
    return Expectation(command, handler.check);
  }
  transcript_.BeginStep(command.line);
  stepEvents_ = host_.events.size();
  stepTraces_ = host_.traces.size();
  stepRequests_ = host_.requests.size();
  NotePostings(command);
  const bool ok = handler.stage == Stage::kPeerAction ? RunPeerAction(command, handler.act)
                                                      : (this->*handler.act)(command);
  ReadPending();
  return ok;
}

bool Interpreter::Note(const Command& command) {
  transcript_.Write(Record{"note", command.line, command.args[0].text, {}});
  return true;
}

bool Interpreter::NewForm(const Command& command) {
  const std::string& name = command.args[0].text;
  uint32_t hostHandle =
      command.Number("hostHandle", 100 * static_cast<uint32_t>(host_.Forms().size() + 1));
  std::string ownerId = command.Has("ownerId") ? command.Text("ownerId") : name;
  host_.NewForm(name, hostHandle, ownerId);
  Action(command, "form " + name,
         {NumberField("hostHandle", hostHandle), TextField("ownerId", ownerId.substr(0, 9))});
  return true;
}

bool Interpreter::SetTraceLevel(const Command& command) {
  const std::string& value = command.args[1].text;
  SetEnvironment("GXDDESW", value);
  Action(command, "set GXDDESW",
         {TextField("", value),
          WordsField("", bridgeCalled_ ? "(the bridge read it at its first call: no effect now)"
                                       : "(read at the first call)")});
  return true;
}

bool Interpreter::Pump(const Command& command) {
  Action(command, "pump");
  int delivered = 0;
  int n = 0;
  while (!Interrupted() && (n = ddeml_pump()) > 0) {
    delivered += n;
  }
  transcript_.Write(
      Record{"result",
             command.line,
             std::to_string(delivered) + (delivered == 1 ? " message" : " messages") + " delivered",
             {}});
  return true;
}

bool Interpreter::ShowsHandle(const Command& command) const {
  const std::string code = Lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || command.Has("handle");
}

bool Interpreter::ShowsCount(const Command& command) const {
  const std::string code = Lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || code == "filt" || command.Has("count") ||
         !command.items.empty();
}

Interpreter::CallState Interpreter::BuildCall(const Command& command) {
  CallState state;
  BridgeRequest& request = state.request;
  PadInto(request.functionCode, 4, command.args[1].text, ' ');
  request.userValue = static_cast<uint16_t>(command.Number("user"));
  if (command.Has("handle")) {
    const Value& handle = command.Option("handle");
    request.handle = handle.type == Value::Type::kNumber ? static_cast<uint32_t>(handle.number)
                                                         : namedHandles_[handle.text];
  }
  PadInto(request.serviceName, sizeof request.serviceName, command.Text("service"), ' ');
  PadInto(request.topicName, sizeof request.topicName, command.Text("topic"), ' ');
  request.mode = static_cast<uint16_t>(command.Number("mode"));
  request.count = command.Number("count", static_cast<uint32_t>(command.items.size()));
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    ItemEntry entry{};
    PadInto(entry.itemName, sizeof entry.itemName, item.name, item.zeroPadded ? '\0' : ' ');
    uint32_t size = item.size    ? *item.size
                    : item.value ? *item.value
                                 : static_cast<uint32_t>(item.buffer ? item.buffer->size() : 0);
    entry.itemValue = item.value ? *item.value : item.HasBuffer() ? size : 0;
    state.table.push_back(entry);
    if (k < 6 && item.HasBuffer()) {
      // Room for what the bridge may write (itemValue bytes) even when the
      // script gives a smaller buffer; the form's buffer is `size` bytes.
      state.buffers[k].assign(std::max(size, entry.itemValue) + 1, ' ');
      if (item.buffer) {
        std::memcpy(state.buffers[k].data(), item.buffer->data(), item.buffer->size());
      }
      state.shownSizes[k] = size;
    }
  }
  if (command.Has("text")) {
    const std::string text = command.Text("text");
    state.text.assign(text.begin(), text.end());
    state.text.push_back(0);
    state.hasText = true;
  }
  if (command.Has("find")) {
    std::string find = command.Text("find");
    state.buffers[0].assign(find.begin(), find.end());
    state.buffers[0].push_back(0);
    state.shownSizes[0] = find.size();
  }
  if (command.Has("replace")) {
    std::string replace = command.Text("replace");
    state.buffers[1].assign(replace.begin(), replace.end());
    state.buffers[1].push_back(0);
    state.shownSizes[1] = replace.size();
  }
  return state;
}

namespace {

// A function code as the transcript names it: bare when it is letters
// only, else quoted so that a trailing space ("xqt ") shows.
std::string ShownCode(const std::string& code) {
  const bool plain = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  std::string padded = code;
  if (padded.size() < 4) {
    padded.append(4 - padded.size(), ' ');
  }
  return plain && padded == code ? code : ShowText(padded);
}

std::string BufferText(const std::vector<uint8_t>& bytes, size_t size) {
  size = std::min(size, bytes.size());
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// The "filt" text after the call, without its zero byte.
std::string CallText(const Interpreter::CallState& state) {
  return state.hasText ? std::string(state.text.begin(), state.text.end() - 1) : "";
}

// The item table before and after the call, as the request record's JSON.
std::string EntriesJson(const Command& command, Interpreter::CallChange change) {
  const Interpreter::CallState& before = change.before;
  const Interpreter::CallState& after = change.after;
  std::string entries = "[";
  for (size_t k = 0; k < after.table.size(); ++k) {
    const uint32_t was = before.table[k].itemValue;
    const uint32_t now = after.table[k].itemValue;
    entries += (k == 0 ? "{\"item\":" : ",{\"item\":") + JsonString(command.items[k].name) +
               ",\"itemValueBefore\":" + std::to_string(was) +
               ",\"itemValueAfter\":" + std::to_string(now);
    if (k < 6 && !after.buffers[k].empty()) {
      const size_t shown = std::max(after.shownSizes[k], static_cast<size_t>(now));
      entries += ",\"buffer\":" + JsonString(BufferText(after.buffers[k], shown));
    }
    entries += "}";
  }
  return entries + "]";
}

}  // namespace

void Interpreter::ShowRequest(const Command& command, const Form& form, const CallState& state) {
  const BridgeRequest& request = state.request;
  std::vector<Field> fields;
  if (command.Has("handle")) {
    fields.push_back(NumberField("handle", request.handle));
  }
  if (command.Has("service")) {
    fields.push_back(TextField("service", command.Text("service")));
  }
  if (command.Has("topic")) {
    fields.push_back(TextField("topic", command.Text("topic")));
  }
  if (command.Has("mode")) {
    fields.push_back(NumberField("mode", request.mode));
  }
  if (command.Has("user")) {
    fields.push_back(NumberField("user", request.userValue));
  }
  if (ShowsCount(command)) {
    fields.push_back(NumberField("count", request.count));
  }
  transcript_.Write(Record{"action", command.line,
                           form.name + " " + ShownCode(command.args[1].text), fields,
                           Record::Show::kReadableOnly});
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    std::vector<Field> itemFields = {Unlabelled(TextField("name", item.name)),
                                     NumberField("itemValue", state.table[k].itemValue)};
    if (k < 6 && item.HasBuffer()) {
      itemFields.push_back(TextField("buffer", BufferText(state.buffers[k], state.shownSizes[k])));
    }
    transcript_.Write(Record{"item", command.line, "entry " + std::to_string(k + 1), itemFields,
                             Record::Show::kReadableOnly});
  }
  if (state.hasText) {
    transcript_.Write(Record{"item",
                             command.line,
                             "text",
                             {TextField("", command.Text("text"))},
                             Record::Show::kReadableOnly});
  }
  if (command.Has("find") || command.Has("replace")) {
    transcript_.Write(Record{
        "item",
        command.line,
        "bytes",
        {TextField("find", command.Text("find")), TextField("replace", command.Text("replace"))},
        Record::Show::kReadableOnly});
  }
}

void Interpreter::Invoke(Form& form, CallState& state) {
  void* table = state.hasText         ? static_cast<void*>(state.text.data())
                : state.table.empty() ? nullptr
                                      : static_cast<void*>(state.table.data());
  void* buffers[6];
  for (size_t k = 0; k < 6; ++k) {
    buffers[k] = state.buffers[k].empty() ? nullptr : state.buffers[k].data();
  }
  bridgeCalled_ = true;
  host_.BeginCall();
  RUZID(&form.context, &state.request, table, buffers[0], buffers[1], buffers[2], buffers[3],
        buffers[4], buffers[5]);
}

void Interpreter::ShowOutcome(const Command& command, const Form& form, CallChange change) {
  const BridgeRequest& request = change.after.request;
  std::vector<Field> result;
  if (ShowsHandle(command)) {
    result.push_back(NumberField("handle", request.handle));
    if (!handleExplained_ && request.handle != 0) {
      result.push_back(WordsField("",
                                  "(the conversation's number: later calls "
                                  "pass it as handle)"));
      handleExplained_ = true;
    }
  }
  if (ShowsCount(command)) {
    result.push_back(NumberField("count", request.count));
  }
  transcript_.Write(Record{"result", command.line,
                           "returnCode " + std::to_string(request.returnCode) + " (" +
                               ReturnCodeMeaning(request.returnCode) + ")",
                           result, Record::Show::kReadableOnly});
  ShowChangedEntries(command, change);
  ShowChangedBuffers(command, change);
  WriteRequestRecord(command, form, change);
}

void Interpreter::ShowChangedEntries(const Command& command, CallChange change) {
  const CallState& before = change.before;
  const CallState& after = change.after;
  for (size_t k = 0; k < after.table.size(); ++k) {
    const uint32_t was = before.table[k].itemValue;
    const uint32_t now = after.table[k].itemValue;
    if (now != was) {
      transcript_.Write(
          Record{"buffer",
                 command.line,
                 "entry " + std::to_string(k + 1),
                 {WordsField("itemValue", std::to_string(was) + " -> " + std::to_string(now))},
                 Record::Show::kReadableOnly});
    }
  }
}

void Interpreter::ShowChangedBuffers(const Command& command, CallChange change) {
  const CallState& before = change.before;
  const CallState& after = change.after;
  for (size_t k = 0; k < 6; ++k) {
    if (after.buffers[k] != before.buffers[k]) {
      size_t shown =
          std::max(after.shownSizes[k],
                   static_cast<size_t>(k < after.table.size() ? after.table[k].itemValue : 0));
      transcript_.Write(Record{"buffer",
                               command.line,
                               "buffer " + std::to_string(k + 1),
                               {TextField("", BufferText(after.buffers[k], shown))},
                               Record::Show::kReadableOnly});
    }
  }
  if (after.hasText && after.text != before.text) {
    transcript_.Write(Record{"buffer",
                             command.line,
                             "text",
                             {TextField("", CallText(after))},
                             Record::Show::kReadableOnly});
  }
}

void Interpreter::WriteRequestRecord(const Command& command, const Form& form, CallChange change) {
  const Interpreter::CallState& after = change.after;
  const BridgeRequest& request = after.request;
  std::vector<Field> json = {
      TextField("form", form.name), TextField("function", command.args[1].text),
      NumberField("returnCode", request.returnCode), NumberField("handle", request.handle),
      NumberField("count", request.count)};
  for (const char* key : {"service", "topic"}) {
    if (command.Has(key)) {
      json.push_back(TextField(key, command.Text(key)));
    }
  }
  for (const char* key : {"mode", "user"}) {
    if (command.Has(key)) {
      json.push_back(NumberField(key, command.Number(key)));
    }
  }
  json.push_back(JsonField("entries", EntriesJson(command, change)));
  if (after.hasText) {
    json.push_back(TextField("text", CallText(after)));
  }
  json.push_back(TextField("meaning", ReturnCodeMeaning(request.returnCode)));
  transcript_.Write(Record{"request", command.line, "", {}, Record::Show::kJsonOnly, json});
}

bool Interpreter::Call(const Command& command) {
  const int formIndex = host_.FormIndex(command.args[0].text);
  Form& form = host_.Forms()[static_cast<size_t>(formIndex)];
  CallState state = BuildCall(command);
  ShowRequest(command, form, state);
  const CallState before = state;
  Invoke(form, state);
  ShowOutcome(command, form, {before, state});
  if (command.Has("as")) {
    namedHandles_[command.Text("as")] = state.request.handle;
  }
  last_ = std::move(state);
  Remember(formIndex, Lower(command.args[1].text));
  return true;
}

// Keeps the forms' open conversations in step with the call just made, so
// that events can be named by their items.
void Interpreter::Remember(int form, const std::string& code) {
  const BridgeRequest& request = last_.request;
  if ((code == "clnt" || code == "srvr") && request.handle != 0) {
    KnownConversation known;
    known.form = form;
    known.handle = request.handle;
    known.userValue = request.userValue;
    known.server = code == "srvr";
    for (size_t k = 0; k < last_.table.size() && k < request.count; ++k) {
      known.itemNames.emplace_back(last_.table[k].itemName, sizeof last_.table[k].itemName);
    }
    known_.push_back(known);
  } else if (code == "disc" && request.returnCode == 0) {
    std::erase_if(known_, [&](const KnownConversation& k) { return k.handle == request.handle; });
  } else if (code == "term") {
    known_.clear();
  } else if (code == "trmc") {
    const auto& owner = host_.Forms()[static_cast<size_t>(form)].context.ownerId;
    std::erase_if(known_, [&](const KnownConversation& k) {
      return std::memcmp(host_.Forms()[static_cast<size_t>(k.form)].context.ownerId, owner, 9) == 0;
    });
  }
}

void Interpreter::NameEvent(FormEvent& event) {
  for (const KnownConversation& known : known_) {
    if (known.form != event.form || known.userValue != event.userValue ||
        known.server != IsServerEvent(event.eventType)) {
      continue;
    }
    if (event.itemNumber >= 1 && event.itemNumber <= known.itemNames.size()) {
      event.itemName = TrimRight(known.itemNames[event.itemNumber - 1]);
    }
    const char* code = event.eventType == 0   ? "recv"
                       : event.eventType == 5 ? "prqs"
                       : event.eventType == 4 ? "xrqs"
                                              : nullptr;
    if (hostReads_ && code != nullptr &&
        (event.eventType == 4 || event.itemNumber <= known.itemNames.size())) {
      PendingRead read{
          host_.events.size(),
          known.handle,
          event.eventType == 4 ? std::string(256, ' ') : known.itemNames[event.itemNumber - 1],
          {}};
      std::memcpy(read.code, code, 5);
      pending_.push_back(read);
    }
    return;
  }
}

// Reads the value stored with each event, as the form's event handler would,
// once the step that raised the event is over (never inside the bridge's own
// call of the host).
void Interpreter::ReadPending() {
  DeliverRecorded();
  std::vector<PendingRead> reads;
  reads.swap(pending_);
  for (const PendingRead& read : reads) {
    FormEvent& event = host_.events[read.event];
    Form& form = host_.Forms()[static_cast<size_t>(event.form)];
    BridgeRequest request{};
    std::memcpy(request.functionCode, read.code, 4);
    request.handle = read.handle;
    request.count = 1;
    ItemEntry entry{};
    std::memcpy(entry.itemName, read.itemName.data(), sizeof entry.itemName);
    entry.itemValue = kReadRoom;
    std::vector<uint8_t> buffer(kReadRoom, ' ');
    host_.SetHostReading(true);
    RUZID(&form.context, &request, &entry, buffer.data(), nullptr, nullptr, nullptr, nullptr,
          nullptr);
    host_.SetHostReading(false);
    if (request.returnCode != 0) {
      continue;
    }
    std::string value(buffer.begin(), buffer.begin() + entry.itemValue);
    // Stored values keep the zero byte that ends them; the form sees the text.
    if (!value.empty() && value.back() == '\0') {
      value.pop_back();
    }
    event.value = value;
    transcript_.Write(
        Record{"value",
               0,
               std::to_string(event.eventType) + " stored value",
               {TextField("", value),
                WordsField("", std::string("(the host read it with ") + read.code + ")")},
               Record::Show::kBoth,
               {TextField("form", form.name), NumberField("eventType", event.eventType),
                TextField("value", value), TextField("readWith", read.code)}});
  }
}

bool Interpreter::HostOs(const Command& command) {
  host_.SetOsType(static_cast<uint8_t>(command.args[0].number));
  Action(command, "host answers the operating-system type",
         {NumberField("", command.args[0].number)});
  return true;
}

// "host answer N status S" and "host refuse N" (status 1).
bool Interpreter::HostAnswer(const Command& command) {
  uint32_t request = static_cast<uint32_t>(command.args[0].number);
  uint32_t status = command.verbId == Verb::kHostRefuse ? 1 : command.Number("status");
  std::optional<uint32_t> target;
  if (command.Has("target")) {
    target = command.Number("target");
  }
  std::optional<uint32_t> object;
  if (command.Has("object")) {
    object = command.Number("object");
  }
  host_.SetAnswer(request, target, status, object);
  std::vector<Field> fields = {NumberField("status", status)};
  fields.push_back(target ? NumberField("target", *target) : WordsField("target", "any"));
  if (object) {
    fields.push_back(NumberField("object", *object));
  }
  Action(command, "host answers " + std::to_string(request) + " " + HostRequestName(request),
         fields);
  return true;
}

bool Interpreter::HostText(const Command& command) {
  uint32_t target = static_cast<uint32_t>(command.args[0].number);
  host_.SetObjectText(target, command.args[1].text);
  Action(command, "host screen object " + std::to_string(target) + " shows",
         {Unlabelled(TextField("text", command.args[1].text))});
  return true;
}

bool Interpreter::HostReads(const Command& command) {
  hostReads_ = command.args[0].text == "on";
  Action(command, "host reads stored values of events", {WordsField("", command.args[0].text)});
  return true;
}

bool Interpreter::HostUpdate(const Command& command) {
  uint32_t target = static_cast<uint32_t>(command.args[0].number);
  if (command.Has("text")) {
    host_.SetObjectText(target, command.Text("text"));
  }
  uint32_t length =
      command.Number("length", static_cast<uint32_t>(host_.ObjectText(target).size()));
  uint8_t changeCode = static_cast<uint8_t>(command.Number("code"));
  RuzidHostEntry entry = host_.UpdateEntry(target);
  bool registered = entry != nullptr;
  if (entry == nullptr) {
    entry = &RUZID0UPDATE;
  }
  Action(command, "host RUZID0UPDATE object " + std::to_string(target),
         {NumberField("code", changeCode), NumberField("length", length),
          TextField("text", host_.ObjectText(target)),
          WordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
  uint8_t ref[4] = {static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
                    static_cast<uint8_t>(target >> 16), static_cast<uint8_t>(target >> 24)};
  uint8_t lengthBigEndian[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  entry(ref, lengthBigEndian, &changeCode);
  return true;
}

bool Interpreter::HostTerm(const Command& command) {
  Form& form = host_.Forms()[static_cast<size_t>(host_.FormIndex(command.args[0].text))];
  uint8_t lastByte = static_cast<uint8_t>(command.Number("last", form.context.ownerId[8]));
  RuzidHostEntry entry = host_.TermEntry();
  bool registered = entry != nullptr;
  if (entry == nullptr) {
    entry = &RUZID0TERM;
  }
  Action(command, "host RUZID0TERM form " + form.name,
         {NumberField("last", lastByte),
          WordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
  entry(&form.context, nullptr, &lastByte);
  known_.clear();
  return true;
}

bool Interpreter::FormatKnown(const Command& command) {
  if (!command.Has("format") || ParseFormat(command.Option("format"))) {
    return true;
  }
  return Fail(command,
              "expected a clipboard format (a number from 1 to 65535, or a registered format's "
              "name where the platform has them), found " +
                  ShowText(command.Text("format")));
}

// The step's own result is in the peer's lastOk ("expect peer P ok"); the
// line itself goes on either way.
bool Interpreter::RunPeerAction(const Command& command, Act step) {
  if (!FormatKnown(command)) {
    return false;
  }
  ShowPeerAction(command);
  const std::string& name = command.args[0].text;
  peers_.SetFormat(name, PeerFormat(command));
  (this->*step)(command);
  peers_.SetFormat(name, CF_TEXT);
  return true;
}

void Interpreter::ShowPeerAction(const Command& command) {
  std::vector<Field> fields;
  for (size_t i = 1; i < command.args.size(); ++i) {
    fields.push_back(TextField("", command.args[i].text));
  }
  for (const auto& [key, value] : command.options) {
    if (value.type == Value::Type::kText) {
      fields.push_back(TextField(key, value.text));
    } else if (value.text == key) {
      fields.push_back(Unlabelled(WordsField(key, value.text)));  // a flag: its name alone
    } else {
      fields.push_back(WordsField(key, value.text));
    }
  }
  Action(command, "peer " + command.args[0].text + " " + command.verb.substr(5), fields);
}

bool Interpreter::PeerServe(const Command& command) {
  return peers_.Serve(command.args[0].text, {command.args[1].text, command.Text("topic")});
}

bool Interpreter::PeerValue(const Command& command) {
  return peers_.SetValue(command.args[0].text,
                         {command.args[1].text, command.args[2].text, PeerFormat(command)});
}

bool Interpreter::PeerRefuse(const Command& command) {
  // The script's checks let only the words of a refusal through.
  peers_.Refuse(command.args[0].text, RefusalNamed(command.args[1].text).value_or(Refusal::kPoke));
  return true;
}

bool Interpreter::PeerConnect(const Command& command) {
  return peers_.Connect(command.args[0].text, {command.args[1].text, command.args[2].text},
                        command.Has("retry") ? *ParseDuration(command.Text("retry")) : 0);
}

bool Interpreter::PeerRequest(const Command& command) {
  return peers_.Request(command.args[0].text, command.args[1].text);
}

bool Interpreter::PeerPoke(const Command& command) {
  return peers_.Poke(command.args[0].text, command.args[1].text, command.args[2].text);
}

bool Interpreter::PeerExecute(const Command& command) {
  return peers_.Execute(command.args[0].text, command.args[1].text);
}

bool Interpreter::PeerAdvise(const Command& command) {
  return peers_.Advise(command.args[0].text, command.args[1].text, command.Has("nodata"));
}

bool Interpreter::PeerUnadvise(const Command& command) {
  return peers_.Unadvise(command.args[0].text, command.args[1].text);
}

bool Interpreter::PeerList(const Command& command) {
  auto arg = [&](size_t i) { return i < command.args.size() ? command.args[i].text : ""; };
  return peers_.List(command.args[0].text, {arg(1), arg(2)});
}

bool Interpreter::PeerBlock(const Command& command) {
  peers_.Block(command.args[0].text);
  return true;
}

bool Interpreter::PeerResume(const Command& command) {
  return peers_.Resume(command.args[0].text);
}

bool Interpreter::PeerDisconnect(const Command& command) {
  return peers_.Disconnect(command.args[0].text);
}

bool Interpreter::PeerUnregister(const Command& command) {
  return peers_.Unregister(command.args[0].text);
}

bool Interpreter::PeerEnd(const Command& command) {
  return peers_.End(command.args[0].text);
}

bool Interpreter::WaitFor(const Command& command) {
  const uint32_t timeout = command.Has("timeout") ? *ParseDuration(command.Text("timeout")) : 5000;
  const uint64_t deadline = NowMs() + timeout;
  const bool forEvent = command.verbId == Verb::kWaitEvent;
  const std::string peerName = forEvent ? "" : command.args[0].text;
  std::string what =
      forEvent ? "event " + std::to_string(command.args[0].number) : "data for peer " + peerName;
  Action(command, "wait for " + what, {NumberField("timeout ms", timeout)});
  while (true) {
    if (forEvent) {
      for (size_t i = eventCursor_; i < host_.events.size(); ++i) {
        if (EventMatches(host_.events[i], command)) {
          return true;
        }
      }
    } else {
      Peer* peer = peers_.Find(peerName);
      if (peer != nullptr) {
        for (size_t i = peerSeen_[peerName]; i < peer->receipts.size(); ++i) {
          if (!command.Has("item") ||
              Lower(peer->receipts[i].item) == Lower(command.Text("item"))) {
            peerSeen_[peerName] = i + 1;
            return true;
          }
        }
      }
    }
    if (Interrupted()) {
      return false;  // the step stops the script and says why
    }
    if (NowMs() >= deadline) {
      break;
    }
    ddeml_pump();
    ReadPending();
    SleepMs(10);
  }
  return Fail(command,
              "expected " + what + " within " + std::to_string(timeout) + " ms, none came");
}

}  // namespace ruzid::formhost
