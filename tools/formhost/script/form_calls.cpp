/*
 * Turns a script's form-side commands into calls of the bridge and reports what each call did.
 * Call builds the blocks in a CallState, shows them, copies them, lets RUZID change the original
 * in place, and then compares the two to show the differences. What a call leaves behind is shared
 * state: the last call, the handles stored under a name, and the open conversations that NameEvent
 * matches against incoming events. NameEvent can run while the bridge is still inside a call, so
 * it just queues reads. ReadPending makes them later with calls of its own.
 */
#include "tools/formhost/script/form_calls.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ruzid/dde.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

// ReadPending uses this both as the size of its buffer and as the itemValue it passes, so the room
// it announces is the room it has.
constexpr uint32_t kReadRoom = 16400;  // more than any stored value (16385 bytes at most)

// NameEvent compares the result with a conversation's server flag. That keeps apart a client and a
// server conversation which one form opened with the same userValue.
bool IsServerEvent(uint32_t eventType) {
  return eventType == 4 || eventType == 5;
}

}  // namespace

// Uses find instead of operator[], so asking for an unknown name adds no entry. A 0 can also be
// the stored value itself, when the named call ended with handle 0.
uint32_t FormCalls::NamedHandle(const std::string& name) const {
  const auto found = namedHandles_.find(name);
  return found != namedHandles_.end() ? found->second : 0;
}

bool FormCalls::NewForm(const Command& command) {
  const std::string& name = command.args[0].text;
  // The number of forms is read before the new one is added, so by default the first form gets 100
  // and the second 200.
  uint32_t hostHandle =
      command.Number("hostHandle", 100 * static_cast<uint32_t>(host_.Forms().size() + 1));
  std::string ownerId = command.Has("ownerId") ? command.Text("ownerId") : name;
  host_.NewForm(name, hostHandle, ownerId);
  // The owner is shown cut to nine characters, because that is what the form's context holds of
  // it.
  run_.Action(command, "form " + name,
              {NumberField("hostHandle", hostHandle), TextField("ownerId", ownerId.substr(0, 9))});
  return true;
}

// The variable is set in either case; bridgeCalled_ decides just the remark beside it. Invoke sets
// that flag, so the order of "set" and "call" lines in the script matters.
bool FormCalls::SetTraceLevel(const Command& command) {
  const std::string& value = command.args[1].text;
  SetEnvironment("GXDDESW", value);
  run_.Action(
      command, "set GXDDESW",
      {TextField("", value),
       WordsField("", bridgeCalled_ ? "(the bridge read it at its first call: no effect now)"
                                    : "(read at the first call)")});
  return true;
}

// The handle matters for the two codes that open a conversation, and for a call that was given
// one. The code is compared in lower case, so "CLNT" counts as "clnt".
bool FormCalls::ShowsHandle(const Command& command) {
  const std::string code = Lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || command.Has("handle");
}

// Besides the codes listed here, an explicit count or at least one item line makes the count worth
// showing. ShowRequest and ShowOutcome both ask this, so the value appears before and after the
// call or not at all.
bool FormCalls::ShowsCount(const Command& command) {
  const std::string code = Lower(command.args[1].text);
  return code == "clnt" || code == "srvr" || code == "filt" || command.Has("count") ||
         !command.items.empty();
}

// Fills a fresh CallState from the command without calling the bridge. Table entry k comes from
// item line k, and later methods rely on the two having the same length and order.
CallState FormCalls::BuildCall(const Command& command) {
  CallState state;
  BridgeRequest& request = state.request;
  PadInto(request.functionCode, 4, command.args[1].text, ' ');
  request.userValue = static_cast<uint16_t>(command.Number("user"));
  // A number is passed as it stands; anything else is a name stored earlier by a call with "as". A
  // name that was never stored yields 0 here, and operator[] adds it to the map with that value.
  if (command.Has("handle")) {
    const Value& handle = command.Option("handle");
    request.handle = handle.type == Value::Type::kNumber ? static_cast<uint32_t>(handle.number)
                                                         : namedHandles_[handle.text];
  }
  PadInto(request.serviceName, sizeof request.serviceName, command.Text("service"), ' ');
  PadInto(request.topicName, sizeof request.topicName, command.Text("topic"), ' ');
  request.mode = static_cast<uint16_t>(command.Number("mode"));
  // Without an explicit count, the number of item lines is used: two items give 2. An explicit
  // count goes to the bridge unchanged, even when it differs from the table's length.
  request.count = command.Number("count", static_cast<uint32_t>(command.items.size()));
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    ItemEntry entry{};
    PadInto(entry.itemName, sizeof entry.itemName, item.name, item.zeroPadded ? '\0' : ' ');
    // The buffer's size is the first of these that is given: the explicit size, the value, the
    // length of the buffer's own content.
    uint32_t size = item.size    ? *item.size
                    : item.value ? *item.value
                                 : static_cast<uint32_t>(item.buffer ? item.buffer->size() : 0);
    // An explicit value always wins. An item with a buffer, size 20 and value 100 passes itemValue
    // 100 though its size is 20; without the value it passes 20. An item with neither value nor
    // buffer passes 0.
    entry.itemValue = item.value ? *item.value : item.HasBuffer() ? size : 0;
    state.table.push_back(entry);
    // RUZID takes six buffer pointers, so items after the sixth get a table entry but no buffer.
    // The extra byte in the allocation keeps a buffer of size 0 from being empty, which Invoke
    // would pass as a null pointer.
    if (k < 6 && item.HasBuffer()) {
      // Room for what the bridge may write (itemValue bytes) even when the
      // script gives a smaller buffer; the form's buffer is `size` bytes.
      state.buffers[k].assign(std::max(size, entry.itemValue) + 1, ' ');
      if (item.buffer) {
        std::memcpy(state.buffers[k].data(), item.buffer->data(), item.buffer->size());
      }
      // Records the form's own size, without the extra room, so that the transcript doesn't show
      // filler the script never asked for.
      state.shownSizes[k] = size;
    }
  }
  // The zero byte means the vector is never empty once hasText is set, so an empty text still
  // reaches the bridge as a valid pointer. Invoke then passes it instead of the item table.
  if (command.Has("text")) {
    const std::string text = command.Text("text");
    state.text.assign(text.begin(), text.end());
    state.text.push_back(0);
    state.hasText = true;
  }
  // The search bytes take the first buffer and the replacement the second, replacing whatever item
  // lines put there. The shown size leaves out the closing zero byte: "abc" occupies 4 bytes and
  // shows 3.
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
  // Digits pass this test as well as letters. An empty code does not, so it is shown as four
  // quoted blanks.
  const bool plain = !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  });
  // Padding reveals codes that are too short: "xqt" becomes "xqt ", no longer equals the code and
  // is shown in its padded form, while "clnt" stays bare.
  std::string padded = code;
  if (padded.size() < 4) {
    padded.append(4 - padded.size(), ' ');
  }
  return plain && padded == code ? code : ShowText(padded);
}

std::string BufferText(const std::vector<uint8_t>& bytes, size_t size) {
  // The size may come from an itemValue that the bridge changed, which can be larger than the
  // buffer, so it is limited to the bytes that exist.
  size = std::min(size, bytes.size());
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

// The "filt" text after the call, without its zero byte.
std::string CallText(const CallState& state) {
  // With hasText set there is at least the zero byte to leave off. The check also keeps end() - 1
  // from being formed on an empty vector.
  return state.hasText ? std::string(state.text.begin(), state.text.end() - 1) : "";
}

// The item table before and after the call, as the request record's JSON.
std::string EntriesJson(const Command& command, CallChange change) {
  const CallState& before = change.before;
  const CallState& after = change.after;
  std::string entries = "[";
  for (size_t k = 0; k < after.table.size(); ++k) {
    const uint32_t was = before.table[k].itemValue;
    const uint32_t now = after.table[k].itemValue;
    // The name comes from the script's item line, not from the table, so it appears without the
    // padding. This relies on BuildCall having made one entry per line.
    entries += (k == 0 ? "{\"item\":" : ",{\"item\":") + JsonString(command.items[k].name) +
               ",\"itemValueBefore\":" + std::to_string(was) +
               ",\"itemValueAfter\":" + std::to_string(now);
    if (k < 6 && !after.buffers[k].empty()) {
      // Shows the larger of the form's size and the value after the call. With size 10 and a value
      // of 25 it asks for 25 bytes, and BufferText stops at the end of the buffer.
      const size_t shown = std::max(after.shownSizes[k], static_cast<size_t>(now));
      entries += ",\"buffer\":" + JsonString(BufferText(after.buffers[k], shown));
    }
    entries += "}";
  }
  return entries + "]";
}

}  // namespace

// Runs before the call, so its records are for readers only; the JSON form is written once, by
// WriteRequestRecord, when the outcome is known. A field appears if the script gave it, but
// handle, mode and user show the value in the built block. A handle given by name therefore shows
// as its number.
void FormCalls::ShowRequest(const Command& command, const Form& form, const CallState& state) {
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
  run_.Out().Write(Record{"action", command.line, form.name + " " + ShownCode(command.args[1].text),
                          fields, Record::Show::kReadableOnly});
  // Items beyond the sixth are still listed with their value; they have no buffer to show.
  for (size_t k = 0; k < command.items.size(); ++k) {
    const ItemLine& item = command.items[k];
    std::vector<Field> itemFields = {Unlabelled(TextField("name", item.name)),
                                     NumberField("itemValue", state.table[k].itemValue)};
    if (k < 6 && item.HasBuffer()) {
      itemFields.push_back(TextField("buffer", BufferText(state.buffers[k], state.shownSizes[k])));
    }
    run_.Out().Write(Record{"item", command.line, "entry " + std::to_string(k + 1), itemFields,
                            Record::Show::kReadableOnly});
  }
  if (state.hasText) {
    run_.Out().Write(Record{"item",
                            command.line,
                            "text",
                            {TextField("", command.Text("text"))},
                            Record::Show::kReadableOnly});
  }
  // Either option brings up both fields, so the reader sees the pair together.
  if (command.Has("find") || command.Has("replace")) {
    run_.Out().Write(Record{
        "item",
        command.line,
        "bytes",
        {TextField("find", command.Text("find")), TextField("replace", command.Text("replace"))},
        Record::Show::kReadableOnly});
  }
}

// Passes pointers into the CallState, so the bridge writes straight into it. The state's vectors
// must not be resized while the call runs.
void FormCalls::Invoke(Form& form, CallState& state) {
  // Text has priority over the item table. With neither, the bridge gets a null pointer instead of
  // the address of an empty vector.
  void* table = state.hasText         ? static_cast<void*>(state.text.data())
                : state.table.empty() ? nullptr
                                      : static_cast<void*>(state.table.data());
  void* buffers[6];
  for (size_t k = 0; k < 6; ++k) {
    buffers[k] = state.buffers[k].empty() ? nullptr : state.buffers[k].data();
  }
  // Set before the call, since from here on a change of the trace level is reported as coming too
  // late. BeginCall must also come first, because the bridge can call the host's routines while
  // RUZID is running.
  bridgeCalled_ = true;
  host_.BeginCall();
  RUZID(&form.context, &state.request, table, buffers[0], buffers[1], buffers[2], buffers[3],
        buffers[4], buffers[5]);
}

// Shows the return code, then the entries and buffers that changed, and last the JSON record of
// the whole call. Handle and count are read from the block as the bridge left it.
void FormCalls::ShowOutcome(const Command& command, const Form& form, CallChange change) {
  const BridgeRequest& request = change.after.request;
  std::vector<Field> result;
  if (ShowsHandle(command)) {
    result.push_back(NumberField("handle", request.handle));
    // The explanation is given once per FormCalls object, at the first nonzero handle shown, so
    // later results stay short.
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
  run_.Out().Write(Record{"result", command.line,
                          "returnCode " + std::to_string(request.returnCode) + " (" +
                              ReturnCodeMeaning(request.returnCode) + ")",
                          result, Record::Show::kReadableOnly});
  ShowChangedEntries(command, change);
  ShowChangedBuffers(command, change);
  WriteRequestRecord(command, form, change);
}

// Lists just the entries whose value differs, numbered from 1 as in ShowRequest. A value that went
// from 100 to 12 appears as "100 -> 12".
void FormCalls::ShowChangedEntries(const Command& command, CallChange change) {
  const CallState& before = change.before;
  const CallState& after = change.after;
  for (size_t k = 0; k < after.table.size(); ++k) {
    const uint32_t was = before.table[k].itemValue;
    const uint32_t now = after.table[k].itemValue;
    if (now != was) {
      run_.Out().Write(
          Record{"buffer",
                 command.line,
                 "entry " + std::to_string(k + 1),
                 {WordsField("itemValue", std::to_string(was) + " -> " + std::to_string(now))},
                 Record::Show::kReadableOnly});
    }
  }
}

void FormCalls::ShowChangedBuffers(const Command& command, CallChange change) {
  const CallState& before = change.before;
  const CallState& after = change.after;
  for (size_t k = 0; k < 6; ++k) {
    // The whole buffers are compared, including the room beyond the form's size. A change there
    // still produces a record, even if the part shown looks the same as before.
    if (after.buffers[k] != before.buffers[k]) {
      // Buffers filled by find and replace may have no table entry. They count as 0 here, so their
      // recorded size decides how much is shown.
      size_t shown =
          std::max(after.shownSizes[k],
                   static_cast<size_t>(k < after.table.size() ? after.table[k].itemValue : 0));
      run_.Out().Write(Record{"buffer",
                              command.line,
                              "buffer " + std::to_string(k + 1),
                              {TextField("", BufferText(after.buffers[k], shown))},
                              Record::Show::kReadableOnly});
    }
  }
  // The text is compared with its zero byte but shown without it.
  if (after.hasText && after.text != before.text) {
    run_.Out().Write(Record{"buffer",
                            command.line,
                            "text",
                            {TextField("", CallText(after))},
                            Record::Show::kReadableOnly});
  }
}

// Writes the one JSON record of the call. Return code, handle and count come from the block after
// the call, while service, topic, mode and user repeat what the script gave and are left out if it
// gave nothing.
void FormCalls::WriteRequestRecord(const Command& command, const Form& form, CallChange change) {
  const CallState& after = change.after;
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
  // Title and readable fields are empty because this record goes to the JSON side alone;
  // ShowRequest and ShowOutcome have already told the reader.
  run_.Out().Write(Record{"request", command.line, "", {}, Record::Show::kJsonOnly, json});
}

bool FormCalls::Call(const Command& command) {
  const int formIndex = host_.FormIndex(command.args[0].text);
  // The index is used directly, so the form must have been created by an earlier command.
  Form& form = host_.Forms()[static_cast<size_t>(formIndex)];
  CallState state = BuildCall(command);
  ShowRequest(command, form, state);
  // The copy must be taken before Invoke, which changes the state in place. The vectors are copied
  // with their contents, so the bridge's writes don't reach it.
  const CallState before = state;
  Invoke(form, state);
  ShowOutcome(command, form, {before, state});
  if (command.Has("as")) {
    // Stored whatever the return code was, and a later call with the same name replaces it.
    namedHandles_[command.Text("as")] = state.request.handle;
  }
  // The state is moved from here, so showing the outcome and storing the handle must come first.
  // Remember reads last_ and so must come after.
  last_ = std::move(state);
  Remember(formIndex, Lower(command.args[1].text));
  return true;
}

// Keeps the forms' open conversations in step with the call just made, so
// that events can be named by their items.
void FormCalls::Remember(int form, const std::string& code) {
  const BridgeRequest& request = last_.request;
  // A nonzero handle is taken as the sign that the conversation was opened; the return code isn't
  // consulted.
  if ((code == "clnt" || code == "srvr") && request.handle != 0) {
    KnownConversation known;
    known.form = form;
    known.handle = request.handle;
    known.userValue = request.userValue;
    known.server = code == "srvr";
    // Bounded by the table as well as by the count after the call, since the two can differ: a
    // count of 5 with two entries keeps two names.
    for (size_t k = 0; k < last_.table.size() && k < request.count; ++k) {
      // The length is given so that the whole field is kept, padding and zero bytes included.
      // ReadPending copies it back byte for byte.
      known.itemNames.emplace_back(last_.table[k].itemName, sizeof last_.table[k].itemName);
    }
    known_.push_back(known);
  } else if (code == "disc" && request.returnCode == 0) {
    // A failed "disc" leaves the conversation in the list, so its events can still be named.
    std::erase_if(known_, [&](const KnownConversation& k) { return k.handle == request.handle; });
  } else if (code == "term") {
    // Drops the conversations of all forms, whatever the return code, whereas "trmc" below is
    // limited to one owner.
    known_.clear();
  } else if (code == "trmc") {
    // Forms can share an owner, so the nine owner bytes are compared instead of the form's index.
    // Conversations of other forms with the same ownerId are dropped too.
    const auto& owner = host_.Forms()[static_cast<size_t>(form)].context.ownerId;
    std::erase_if(known_, [&](const KnownConversation& k) {
      return std::memcmp(host_.Forms()[static_cast<size_t>(k.form)].context.ownerId, owner, 9) == 0;
    });
  }
}

void FormCalls::NameEvent(FormEvent& event) {
  for (const KnownConversation& known : known_) {
    // An event carries no conversation handle, so form, userValue and side together identify it.
    // If several conversations match, the one opened first is used.
    if (known.form != event.form || known.userValue != event.userValue ||
        known.server != IsServerEvent(event.eventType)) {
      continue;
    }
    // Item numbers start at 1, so item 2 takes itemNames[1]. A number outside the list leaves the
    // event without a name.
    if (event.itemNumber >= 1 && event.itemNumber <= known.itemNames.size()) {
      event.itemName = TrimRight(known.itemNames[event.itemNumber - 1]);
    }
    // Picks the function code that fetches the stored value. Event types not listed here have no
    // value to read and queue nothing.
    const char* code = event.eventType == 0   ? "recv"
                       : event.eventType == 5 ? "prqs"
                       : event.eventType == 4 ? "xrqs"
                                              : nullptr;
    if (hostReads_ && code != nullptr &&
        (event.eventType == 4 || event.itemNumber <= known.itemNames.size())) {
      // The event isn't in the host's list yet: PostEvent calls the namer first and appends the
      // event afterwards. The current size is therefore the index it will get. Type 4 is read with
      // a blank item name instead of a registered one.
      PendingRead read{
          host_.events.size(),
          known.handle,
          event.eventType == 4 ? std::string(256, ' ') : known.itemNames[event.itemNumber - 1],
          {}};
      // Copies the four letters and the zero byte, so that ReadPending can also print the code as
      // a string.
      std::memcpy(read.code, code, 5);
      pending_.push_back(read);
    }
    return;
  }
}

// Reads the value stored with each event, as the form's event handler would,
// once the step that raised the event is over (never inside the bridge's own
// call of the host).
void FormCalls::ReadPending() {
  std::vector<PendingRead> reads;
  // Takes the queue over before any call is made. These reads can raise events themselves, and
  // NameEvent would then add to pending_ during the loop; such reads wait for the next round.
  reads.swap(pending_);
  for (const PendingRead& read : reads) {
    FormEvent& event = host_.events[read.event];
    Form& form = host_.Forms()[static_cast<size_t>(event.form)];
    BridgeRequest request{};
    std::memcpy(request.functionCode, read.code, 4);
    request.handle = read.handle;
    request.count = 1;
    ItemEntry entry{};
    // Copies a full field, so the queued name must be 256 bytes long. NameEvent ensures this with
    // either a registered name or 256 blanks.
    std::memcpy(entry.itemName, read.itemName.data(), sizeof entry.itemName);
    // Goes in as the room available and is taken after the call as the length of the value.
    entry.itemValue = kReadRoom;
    std::vector<uint8_t> buffer(kReadRoom, ' ');
    // While this is on, ShowTrace marks trace lines as the host's own and keeps them out of the
    // list of traces. It must be switched off again before the script's next call.
    host_.SetHostReading(true);
    RUZID(&form.context, &request, &entry, buffer.data(), nullptr, nullptr, nullptr, nullptr,
          nullptr);
    host_.SetHostReading(false);
    // A read that fails is passed over without a record, and the event's value stays as it was.
    if (request.returnCode != 0) {
      continue;
    }
    std::string value(buffer.begin(), buffer.begin() + entry.itemValue);
    // Stored values keep the zero byte that ends them; the form sees the text.
    if (!value.empty() && value.back() == '\0') {
      // Removes a single zero byte: five characters stored with their terminator arrive as 6 bytes
      // and are kept as 5.
      value.pop_back();
    }
    event.value = value;
    run_.Out().Write(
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

}  // namespace ruzid::formhost
