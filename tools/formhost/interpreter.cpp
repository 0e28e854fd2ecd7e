#include "interpreter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "fixed_text.h"
#include "ruzid/dde.h"
#include "words.h"

namespace formhost {
namespace {

constexpr uint32_t kReadRoom = 16400;  // more than any stored value (16385 bytes at most)

void setEnvironment(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

bool isServerEvent(uint32_t eventType) {
  return eventType == 4 || eventType == 5;
}

}  // namespace

Interpreter::Interpreter(Transcript& transcript)
    : transcript_(transcript), host_(transcript), peers_(transcript) {
  host_.setEventNamer([this](FormEvent& event) { nameEvent(event); });
}

void Interpreter::begin(const std::string& fileName) {
  fileName_ = fileName;
  // A script starts without a trace level; "set GXDDESW" gives it one.
#if defined(_WIN32)
  _putenv_s("GXDDESW", "");
  SetEnvironmentVariableA("GXDDESW", nullptr);
#else
  unsetenv("GXDDESW");
#endif
  host_.bind();
}

bool Interpreter::step(const Command& command) {
  if (!runCommand(command)) {
    if (!keepGoing_) {
      stopped_ = true;
      return false;
    }
  }
  return true;
}

int Interpreter::finish() {
  const unsigned failed = static_cast<unsigned>(failures_.size());
  if (!stopped_) {
    std::vector<Field> fields = {numberField("expectations met", expectationsMet_)};
    if (failed != 0) {
      fields.push_back(numberField("failed", failed));
    }
    transcript_.write(Record{"note", 0, "end of " + fileName_, fields, Record::Show::ReadableOnly});
  }
  if (failed != 0 && keepGoing_) {
    transcript_.write(Record{"summary",
                             0,
                             std::to_string(failed) + (failed == 1 ? " failure" : " failures") +
                                 " in " + fileName_ + ":",
                             {},
                             Record::Show::ReadableOnly});
    for (const std::string& failure : failures_) {
      transcript_.write(Record{"summary", 0, "  " + failure, {}, Record::Show::ReadableOnly});
    }
  }
  transcript_.write(Record{
      "end",
      0,
      "",
      {},
      Record::Show::JsonOnly,
      {boolField("passed", failed == 0), numberField("expectations", expectationsMet_ + failed),
       numberField("failed", failed)}});
  return failed == 0 ? 0 : 1;
}

int Interpreter::run(const Script& script) {
  begin(script.fileName);
  for (const Command& command : script.commands) {
    if (!step(command)) {
      break;
    }
  }
  return finish();
}

void Interpreter::action(const Command& command, const std::string& title,
                         std::vector<Field> fields) {
  transcript_.write(Record{"action", command.line, title, std::move(fields)});
}

bool Interpreter::fail(const Command& command, const std::string& message) {
  const std::string where = fileName_ + ":" + std::to_string(command.line) + ": " + message;
  failures_.push_back(where);
  transcript_.write(Record{"failure",
                           command.line,
                           where,
                           {},
                           Record::Show::Both,
                           {textField("file", fileName_), textField("message", message)}});
  return false;
}

bool Interpreter::expectation(const Command& command) {
  const std::string problem = check(command);
  const std::string text = command.source.substr(std::min<size_t>(7, command.source.size()));
  transcript_.write(Record{"expect",
                           command.line,
                           text,
                           {wordsField("", problem.empty() ? "met" : "FAILED")},
                           Record::Show::ReadableOnly});
  std::vector<Field> json = {boolField("met", problem.empty()), textField("text", text)};
  if (!problem.empty()) {
    json.push_back(textField("message", problem));
  }
  transcript_.write(Record{"expect", command.line, "", {}, Record::Show::JsonOnly, json});
  if (problem.empty()) {
    ++expectationsMet_;
    return true;
  }
  const std::string where = fileName_ + ":" + std::to_string(command.line) + ": " + problem;
  failures_.push_back(where);
  transcript_.write(Record{"failure", command.line, where, {}, Record::Show::ReadableOnly});
  return false;
}

// Remembers which line posted the notices that DDEML may deliver later
// (registrations, advise data), so that their records can say so.
void Interpreter::notePostings(const Command& command) {
  const std::string& verb = command.verb;
  const int line = command.line;
  if (verb == "peer serve") {
    peers_.notePosting(XTYP_REGISTER, command.args[1].text, line);
  } else if (verb == "peer unregister" || verb == "peer end") {
    Peer* peer = peers_.find(command.args[0].text);
    if (peer != nullptr && peer->serving) {
      peers_.notePosting(XTYP_UNREGISTER, peer->service, line);
    }
  } else if (verb == "peer value") {
    peers_.notePosting(XTYP_ADVDATA, command.args[1].text, line);
  } else if (verb == "host update") {
    peers_.notePosting(XTYP_ADVDATA, "", line);
  } else if (verb == "host term") {
    for (const std::string& service : formServices_) {
      peers_.notePosting(XTYP_UNREGISTER, service, line);
    }
  } else if (verb == "call") {
    const std::string code = lower(command.args[1].text);
    if (code == "srvr" && command.has("service")) {
      formServices_.push_back(command.text("service"));
      peers_.notePosting(XTYP_REGISTER, command.text("service"), line);
    } else if (code == "disc" || code == "term" || code == "trmc") {
      for (const std::string& service : formServices_) {
        peers_.notePosting(XTYP_UNREGISTER, service, line);
      }
    } else if (code == "updt") {
      for (const ItemLine& item : command.items) {
        peers_.notePosting(XTYP_ADVDATA, item.name, line);
      }
    }
  }
}

bool Interpreter::runCommand(const Command& command) {
  const std::string& verb = command.verb;
  if (verb.rfind("expect ", 0) == 0) {
    return expectation(command);
  }
  transcript_.beginStep(command.line);
  stepEvents_ = host_.events.size();
  stepTraces_ = host_.traces.size();
  stepRequests_ = host_.requests.size();
  notePostings(command);
  bool ok = true;
  if (verb == "note") {
    transcript_.write(Record{"note", command.line, command.args[0].text, {}});
  } else if (verb == "form") {
    const std::string& name = command.args[0].text;
    uint32_t hostHandle =
        command.number("hostHandle", 100 * static_cast<uint32_t>(host_.forms().size() + 1));
    std::string ownerId = command.has("ownerId") ? command.text("ownerId") : name;
    host_.addForm(name, hostHandle, ownerId);
    action(command, "form " + name,
           {numberField("hostHandle", hostHandle), textField("ownerId", ownerId.substr(0, 9))});
  } else if (verb == "set") {
    const std::string& value = command.args[1].text;
    setEnvironment("GXDDESW", value);
    action(command, "set GXDDESW",
           {textField("", value),
            wordsField("", bridgeCalled_ ? "(the bridge read it at its first call: no effect now)"
                                         : "(read at the first call)")});
  } else if (verb == "call") {
    call(command);
  } else if (verb == "pump") {
    action(command, "pump");
    int delivered = 0;
    int n = 0;
    while ((n = ddeml_pump()) > 0) {
      delivered += n;
    }
    transcript_.write(Record{
        "result",
        command.line,
        std::to_string(delivered) + (delivered == 1 ? " message" : " messages") + " delivered",
        {}});
  } else if (verb.rfind("host ", 0) == 0) {
    hostAction(command);
  } else if (verb.rfind("peer ", 0) == 0) {
    peerAction(command);
  } else if (verb.rfind("wait ", 0) == 0) {
    ok = waitFor(command);
  }
  readPending();
  return ok;
}

bool Interpreter::showsHandle(const Command& command) const {
  const std::string code = lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || command.has("handle");
}

bool Interpreter::showsCount(const Command& command) const {
  const std::string code = lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || code == "filt" || command.has("count") ||
         !command.items.empty();
}

Interpreter::CallState Interpreter::buildCall(const Command& command) {
  CallState state;
  BridgeRequest& request = state.request;
  padInto(request.functionCode, 4, command.args[1].text, ' ');
  request.userValue = static_cast<uint16_t>(command.number("user"));
  if (command.has("handle")) {
    const Value& handle = command.option("handle");
    request.handle = handle.type == Value::Type::Number ? static_cast<uint32_t>(handle.number)
                                                        : namedHandles_[handle.text];
  }
  padInto(request.serviceName, sizeof request.serviceName, command.text("service"), ' ');
  padInto(request.topicName, sizeof request.topicName, command.text("topic"), ' ');
  request.mode = static_cast<uint16_t>(command.number("mode"));
  request.count = command.number("count", static_cast<uint32_t>(command.items.size()));
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    ItemEntry entry{};
    padInto(entry.itemName, sizeof entry.itemName, item.name, item.zeroPadded ? '\0' : ' ');
    uint32_t size = item.size    ? *item.size
                    : item.value ? *item.value
                                 : static_cast<uint32_t>(item.buffer ? item.buffer->size() : 0);
    entry.itemValue = item.value ? *item.value : item.hasBuffer() ? size : 0;
    state.table.push_back(entry);
    if (k < 6 && item.hasBuffer()) {
      // Room for what the bridge may write (itemValue bytes) even when the
      // script gives a smaller buffer; the form's buffer is `size` bytes.
      state.buffers[k].assign(std::max(size, entry.itemValue) + 1, ' ');
      if (item.buffer) {
        std::memcpy(state.buffers[k].data(), item.buffer->data(), item.buffer->size());
      }
      state.shownSizes[k] = size;
    }
  }
  if (command.has("text")) {
    const std::string text = command.text("text");
    state.text.assign(text.begin(), text.end());
    state.text.push_back(0);
    state.hasText = true;
  }
  if (command.has("find")) {
    std::string find = command.text("find");
    state.buffers[0].assign(find.begin(), find.end());
    state.buffers[0].push_back(0);
    state.shownSizes[0] = find.size();
  }
  if (command.has("replace")) {
    std::string replace = command.text("replace");
    state.buffers[1].assign(replace.begin(), replace.end());
    state.buffers[1].push_back(0);
    state.shownSizes[1] = replace.size();
  }
  return state;
}

namespace {

// A function code as the transcript names it: bare when it is letters
// only, else quoted so that a trailing space ("xqt ") shows.
std::string shownCode(const std::string& code) {
  const bool plain = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  std::string padded = code;
  if (padded.size() < 4) {
    padded.append(4 - padded.size(), ' ');
  }
  return plain && padded == code ? code : showText(padded);
}

std::string bufferText(const std::vector<uint8_t>& bytes, size_t size) {
  size = std::min(size, bytes.size());
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

}  // namespace

void Interpreter::showRequest(const Command& command, const Form& form, const CallState& state) {
  const BridgeRequest& request = state.request;
  std::vector<Field> fields;
  if (command.has("handle")) {
    fields.push_back(numberField("handle", request.handle));
  }
  if (command.has("service")) {
    fields.push_back(textField("service", command.text("service")));
  }
  if (command.has("topic")) {
    fields.push_back(textField("topic", command.text("topic")));
  }
  if (command.has("mode")) {
    fields.push_back(numberField("mode", request.mode));
  }
  if (command.has("user")) {
    fields.push_back(numberField("user", request.userValue));
  }
  if (showsCount(command)) {
    fields.push_back(numberField("count", request.count));
  }
  transcript_.write(Record{"action", command.line,
                           form.name + " " + shownCode(command.args[1].text), fields,
                           Record::Show::ReadableOnly});
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    std::vector<Field> itemFields = {unlabelled(textField("name", item.name)),
                                     numberField("itemValue", state.table[k].itemValue)};
    if (k < 6 && item.hasBuffer()) {
      itemFields.push_back(textField("buffer", bufferText(state.buffers[k], state.shownSizes[k])));
    }
    transcript_.write(Record{"item", command.line, "entry " + std::to_string(k + 1), itemFields,
                             Record::Show::ReadableOnly});
  }
  if (state.hasText) {
    transcript_.write(Record{"item",
                             command.line,
                             "text",
                             {textField("", command.text("text"))},
                             Record::Show::ReadableOnly});
  }
  if (command.has("find") || command.has("replace")) {
    transcript_.write(Record{
        "item",
        command.line,
        "bytes",
        {textField("find", command.text("find")), textField("replace", command.text("replace"))},
        Record::Show::ReadableOnly});
  }
}

void Interpreter::invoke(Form& form, CallState& state) {
  void* table = state.hasText         ? static_cast<void*>(state.text.data())
                : state.table.empty() ? nullptr
                                      : static_cast<void*>(state.table.data());
  void* buffers[6];
  for (size_t k = 0; k < 6; ++k) {
    buffers[k] = state.buffers[k].empty() ? nullptr : state.buffers[k].data();
  }
  bridgeCalled_ = true;
  host_.beginCall();
  RUZID(&form.context, &state.request, table, buffers[0], buffers[1], buffers[2], buffers[3],
        buffers[4], buffers[5]);
}

void Interpreter::showOutcome(const Command& command, const Form& form, const CallState& before,
                              const CallState& after) {
  const BridgeRequest& request = after.request;
  std::vector<Field> result;
  if (showsHandle(command)) {
    result.push_back(numberField("handle", request.handle));
    if (!handleExplained_ && request.handle != 0) {
      result.push_back(wordsField("",
                                  "(the conversation's number: later calls "
                                  "pass it as handle)"));
      handleExplained_ = true;
    }
  }
  if (showsCount(command)) {
    result.push_back(numberField("count", request.count));
  }
  transcript_.write(Record{"result", command.line,
                           "returnCode " + std::to_string(request.returnCode) + " (" +
                               returnCodeMeaning(request.returnCode) + ")",
                           result, Record::Show::ReadableOnly});
  std::string entries = "[";
  for (size_t k = 0; k < after.table.size(); ++k) {
    const uint32_t was = before.table[k].itemValue;
    const uint32_t now = after.table[k].itemValue;
    if (now != was) {
      transcript_.write(
          Record{"buffer",
                 command.line,
                 "entry " + std::to_string(k + 1),
                 {wordsField("itemValue", std::to_string(was) + " -> " + std::to_string(now))},
                 Record::Show::ReadableOnly});
    }
    entries += (k == 0 ? "{\"item\":" : ",{\"item\":") + jsonString(command.items[k].name) +
               ",\"itemValueBefore\":" + std::to_string(was) +
               ",\"itemValueAfter\":" + std::to_string(now);
    if (k < 6 && !after.buffers[k].empty()) {
      const size_t shown = std::max(after.shownSizes[k], static_cast<size_t>(now));
      entries += ",\"buffer\":" + jsonString(bufferText(after.buffers[k], shown));
    }
    entries += "}";
  }
  entries += "]";
  for (size_t k = 0; k < 6; ++k) {
    if (after.buffers[k] != before.buffers[k]) {
      size_t shown =
          std::max(after.shownSizes[k],
                   static_cast<size_t>(k < after.table.size() ? after.table[k].itemValue : 0));
      transcript_.write(Record{"buffer",
                               command.line,
                               "buffer " + std::to_string(k + 1),
                               {textField("", bufferText(after.buffers[k], shown))},
                               Record::Show::ReadableOnly});
    }
  }
  const std::string text =
      after.hasText ? std::string(after.text.begin(), after.text.end() - 1) : "";
  if (after.hasText && after.text != before.text) {
    transcript_.write(
        Record{"buffer", command.line, "text", {textField("", text)}, Record::Show::ReadableOnly});
  }
  std::vector<Field> json = {
      textField("form", form.name), textField("function", command.args[1].text),
      numberField("returnCode", request.returnCode), numberField("handle", request.handle),
      numberField("count", request.count)};
  for (const char* key : {"service", "topic"}) {
    if (command.has(key)) {
      json.push_back(textField(key, command.text(key)));
    }
  }
  for (const char* key : {"mode", "user"}) {
    if (command.has(key)) {
      json.push_back(numberField(key, command.number(key)));
    }
  }
  json.push_back(jsonField("entries", entries));
  if (after.hasText) {
    json.push_back(textField("text", text));
  }
  json.push_back(textField("meaning", returnCodeMeaning(request.returnCode)));
  transcript_.write(Record{"request", command.line, "", {}, Record::Show::JsonOnly, json});
}

void Interpreter::call(const Command& command) {
  const int formIndex = host_.formIndex(command.args[0].text);
  Form& form = host_.forms()[static_cast<size_t>(formIndex)];
  CallState state = buildCall(command);
  showRequest(command, form, state);
  const CallState before = state;
  invoke(form, state);
  showOutcome(command, form, before, state);
  if (command.has("as")) {
    namedHandles_[command.text("as")] = state.request.handle;
  }
  last_ = std::move(state);
  remember(formIndex, lower(command.args[1].text));
}

// Keeps the forms' open conversations in step with the call just made, so
// that events can be named by their items.
void Interpreter::remember(int form, const std::string& code) {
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
    const auto& owner = host_.forms()[static_cast<size_t>(form)].context.ownerId;
    std::erase_if(known_, [&](const KnownConversation& k) {
      return std::memcmp(host_.forms()[static_cast<size_t>(k.form)].context.ownerId, owner, 9) == 0;
    });
  }
}

void Interpreter::nameEvent(FormEvent& event) {
  for (const KnownConversation& known : known_) {
    if (known.form != event.form || known.userValue != event.userValue ||
        known.server != isServerEvent(event.eventType)) {
      continue;
    }
    if (event.itemNumber >= 1 && event.itemNumber <= known.itemNames.size()) {
      event.itemName = trimRight(known.itemNames[event.itemNumber - 1]);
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
void Interpreter::readPending() {
  std::vector<PendingRead> reads;
  reads.swap(pending_);
  for (const PendingRead& read : reads) {
    FormEvent& event = host_.events[read.event];
    Form& form = host_.forms()[static_cast<size_t>(event.form)];
    BridgeRequest request{};
    std::memcpy(request.functionCode, read.code, 4);
    request.handle = read.handle;
    request.count = 1;
    ItemEntry entry{};
    std::memcpy(entry.itemName, read.itemName.data(), sizeof entry.itemName);
    entry.itemValue = kReadRoom;
    std::vector<uint8_t> buffer(kReadRoom, ' ');
    host_.setHostReading(true);
    RUZID(&form.context, &request, &entry, buffer.data(), nullptr, nullptr, nullptr, nullptr,
          nullptr);
    host_.setHostReading(false);
    if (request.returnCode != 0) {
      continue;
    }
    std::string value(buffer.begin(), buffer.begin() + entry.itemValue);
    // Stored values keep the zero byte that ends them; the form sees the text.
    if (!value.empty() && value.back() == '\0') {
      value.pop_back();
    }
    event.value = value;
    transcript_.write(
        Record{"value",
               0,
               std::to_string(event.eventType) + " stored value",
               {textField("", value),
                wordsField("", std::string("(the host read it with ") + read.code + ")")},
               Record::Show::Both,
               {textField("form", form.name), numberField("eventType", event.eventType),
                textField("value", value), textField("readWith", read.code)}});
  }
}

void Interpreter::hostAction(const Command& command) {
  const std::string& verb = command.verb;
  if (verb == "host os") {
    host_.setOsType(static_cast<uint8_t>(command.args[0].number));
    action(command, "host answers the operating-system type",
           {numberField("", command.args[0].number)});
  } else if (verb == "host answer" || verb == "host refuse") {
    uint32_t request = static_cast<uint32_t>(command.args[0].number);
    uint32_t status = verb == "host refuse" ? 1 : command.number("status");
    std::optional<uint32_t> target;
    if (command.has("target")) {
      target = command.number("target");
    }
    std::optional<uint32_t> object;
    if (command.has("object")) {
      object = command.number("object");
    }
    host_.setAnswer(request, target, status, object);
    std::vector<Field> fields = {numberField("status", status)};
    fields.push_back(target ? numberField("target", *target) : wordsField("target", "any"));
    if (object) {
      fields.push_back(numberField("object", *object));
    }
    action(command, "host answers " + std::to_string(request) + " " + hostRequestName(request),
           fields);
  } else if (verb == "host text") {
    uint32_t target = static_cast<uint32_t>(command.args[0].number);
    host_.setObjectText(target, command.args[1].text);
    action(command, "host screen object " + std::to_string(target) + " shows",
           {unlabelled(textField("text", command.args[1].text))});
  } else if (verb == "host reads") {
    hostReads_ = command.args[0].text == "on";
    action(command, "host reads stored values of events", {wordsField("", command.args[0].text)});
  } else if (verb == "host update") {
    uint32_t target = static_cast<uint32_t>(command.args[0].number);
    if (command.has("text")) {
      host_.setObjectText(target, command.text("text"));
    }
    uint32_t length =
        command.number("length", static_cast<uint32_t>(host_.objectText(target).size()));
    uint8_t changeCode = static_cast<uint8_t>(command.number("code"));
    RuzidHostEntry entry = host_.updateEntry(target);
    bool registered = entry != nullptr;
    if (entry == nullptr) {
      entry = &RUZID0UPDATE;
    }
    action(command, "host RUZID0UPDATE object " + std::to_string(target),
           {numberField("code", changeCode), numberField("length", length),
            textField("text", host_.objectText(target)),
            wordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
    uint8_t ref[4] = {static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
                      static_cast<uint8_t>(target >> 16), static_cast<uint8_t>(target >> 24)};
    uint8_t lengthBigEndian[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    entry(ref, lengthBigEndian, &changeCode);
  } else if (verb == "host term") {
    Form& form = host_.forms()[static_cast<size_t>(host_.formIndex(command.args[0].text))];
    uint8_t lastByte = static_cast<uint8_t>(command.number("last", form.context.ownerId[8]));
    RuzidHostEntry entry = host_.termEntry();
    bool registered = entry != nullptr;
    if (entry == nullptr) {
      entry = &RUZID0TERM;
    }
    action(command, "host RUZID0TERM form " + form.name,
           {numberField("last", lastByte),
            wordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
    entry(&form.context, nullptr, &lastByte);
    known_.clear();
  }
}

bool Interpreter::peerAction(const Command& command) {
  const std::string& verb = command.verb;
  const std::string& name = command.args[0].text;
  auto arg = [&](size_t i) { return command.args[i].text; };
  std::vector<Field> fields;
  for (size_t i = 1; i < command.args.size(); ++i) {
    fields.push_back(textField("", command.args[i].text));
  }
  for (const auto& [key, value] : command.options) {
    if (value.type == Value::Type::Text) {
      fields.push_back(textField(key, value.text));
    } else if (value.text == key) {
      fields.push_back(unlabelled(wordsField(key, value.text)));  // a flag: its name alone
    } else {
      fields.push_back(wordsField(key, value.text));
    }
  }
  action(command, "peer " + name + " " + verb.substr(5), fields);
  if (verb == "peer serve") {
    return peers_.serve(name, arg(1), command.text("topic"));
  }
  if (verb == "peer value") {
    return peers_.setValue(name, arg(1), arg(2));
  }
  if (verb == "peer refuse") {
    peers_.refuse(name, arg(1));
    return true;
  }
  if (verb == "peer connect") {
    return peers_.connect(name, arg(1), arg(2),
                          command.has("retry") ? *parseDuration(command.text("retry")) : 0);
  }
  if (verb == "peer request") {
    return peers_.request(name, arg(1));
  }
  if (verb == "peer poke") {
    return peers_.poke(name, arg(1), arg(2));
  }
  if (verb == "peer execute") {
    return peers_.execute(name, arg(1));
  }
  if (verb == "peer advise") {
    return peers_.advise(name, arg(1), command.has("nodata"));
  }
  if (verb == "peer unadvise") {
    return peers_.unadvise(name, arg(1));
  }
  if (verb == "peer list") {
    return peers_.list(name, command.args.size() > 1 ? arg(1) : "",
                       command.args.size() > 2 ? arg(2) : "");
  }
  if (verb == "peer block") {
    peers_.block(name);
    return true;
  }
  if (verb == "peer resume") {
    return peers_.resume(name);
  }
  if (verb == "peer disconnect") {
    return peers_.disconnect(name);
  }
  if (verb == "peer unregister") {
    return peers_.unregister(name);
  }
  if (verb == "peer end") {
    return peers_.end(name);
  }
  return false;
}

bool Interpreter::waitFor(const Command& command) {
  const uint32_t timeout = command.has("timeout") ? *parseDuration(command.text("timeout")) : 5000;
  const uint64_t deadline = nowMs() + timeout;
  const bool forEvent = command.verb == "wait event";
  const std::string peerName = forEvent ? "" : command.args[0].text;
  std::string what =
      forEvent ? "event " + std::to_string(command.args[0].number) : "data for peer " + peerName;
  action(command, "wait for " + what, {numberField("timeout ms", timeout)});
  while (true) {
    if (forEvent) {
      for (size_t i = eventCursor_; i < host_.events.size(); ++i) {
        if (eventMatches(host_.events[i], command)) {
          return true;
        }
      }
    } else {
      Peer* peer = peers_.find(peerName);
      if (peer != nullptr) {
        for (size_t i = peerSeen_[peerName]; i < peer->receipts.size(); ++i) {
          if (!command.has("item") ||
              lower(peer->receipts[i].item) == lower(command.text("item"))) {
            peerSeen_[peerName] = i + 1;
            return true;
          }
        }
      }
    }
    if (nowMs() >= deadline) {
      break;
    }
    ddeml_pump();
    readPending();
    sleepMs(10);
  }
  return fail(command,
              "expected " + what + " within " + std::to_string(timeout) + " ms, none came");
}

}  // namespace formhost
