/*
 * Plays the host towards the bridge: it answers requests, keeps registrations and collects events
 * and trace lines. The bridge calls plain static routines, which find the bound HostRuntime
 * through g_bound and hand over to its methods. Answers and texts set beforehand by the script
 * decide the replies, and what happens is written to the transcript. Requests, traces and events
 * are also kept in lists. Bind must run before the bridge can reach an instance.
 */
#include "tools/formhost/script/host_runtime.h"

#include <algorithm>
#include <cstring>

#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

// One more than the largest 32-bit number, so as a key it can't be mistaken for a real target.
constexpr uint64_t kEveryTarget = 0x100000000ull;

// The low byte comes first: the bytes 16, 1 give 16 + 256 = 272.
uint16_t ReadLittle16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The run-time whose routines are bound to the bridge: the routines are
// plain functions, so they find it here.
HostRuntime* g_bound = nullptr;

}  // namespace

// Binds nothing yet, so an instance can be set up with forms and answers before the bridge sees
// it.
HostRuntime::HostRuntime(Transcript& transcript) : transcript_(transcript) {}

HostRuntime::~HostRuntime() {
  // Clears the pointer just for the bound instance, so destroying an older one doesn't cut off its
  // successor. Afterwards the static routines find null and return 0 without doing anything.
  if (g_bound == this) {
    g_bound = nullptr;
  }
}

// The instance bound last receives the calls. The pointer is set before the routines are handed
// over, so a call arriving at once already finds it.
void HostRuntime::Bind() {
  g_bound = this;
  RuzidHostRoutines routines{};
  routines.osInfo = &HostRuntime::OsInfo;
  routines.registerCd = &HostRuntime::RegisterCd;
  routines.tessel2 = &HostRuntime::Tessel2;
  ruzid_bind_host(&routines);
}

int HostRuntime::NewForm(const std::string& name, uint32_t hostHandle, const std::string& ownerId) {
  Form form;
  form.name = name;
  form.context.hostHandle = hostHandle;
  // Filled with blanks first, then overwritten by at most nine characters: "AB" ends up followed
  // by seven blanks, and a longer id is cut.
  uint8_t identity[9];
  std::memset(identity, ' ', sizeof identity);
  std::copy_n(ownerId.data(), std::min(ownerId.size(), sizeof identity), identity);
  // The host keeps the form's identity at bytes 4..11 (what RUZID0TERM copies
  // back into ownerId) and the full nine bytes at 29..37.
  std::memcpy(form.context.reserved4, identity, 8);
  std::memcpy(form.context.ownerId, identity, 9);
  forms_.push_back(form);
  // Forms are added at the end, so the index returned is the position of the new form.
  return static_cast<int>(forms_.size()) - 1;
}

// If two forms share a name, the one created first is found. An unknown name gives -1.
int HostRuntime::FormIndex(const std::string& name) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string HostRuntime::FormName(int index) const {
  // Accepts the -1 of a failed lookup, so callers can pass the result of FormByHostHandle straight
  // on.
  if (index < 0 || index >= static_cast<int>(forms_.size())) {
    return "(no form)";
  }
  return forms_[static_cast<size_t>(index)].name;
}

void HostRuntime::SetAnswer(uint32_t request, std::optional<uint32_t> target, uint32_t status,
                            std::optional<uint32_t> object) {
  // A second answer for the same request and target replaces the first completely, including its
  // object.
  answers_[{request, target ? *target : kEveryTarget}] = Answer{status, object};
}

// An object that was never given a text reads as empty, just like one whose text is empty.
std::string HostRuntime::ObjectText(uint32_t target) const {
  auto found = objectText_.find(target);
  return found == objectText_.end() ? std::string() : found->second;
}

// Null means that no registration for the object is in force; HostAnswers::Update then chooses the
// entry itself.
RuzidHostEntry HostRuntime::UpdateEntry(uint32_t target) const {
  auto found = updateEntries_.find(target);
  return found == updateEntries_.end() ? nullptr : found->second.entry;
}

// An answer for the exact target goes before the one for every target, and without either the
// status is 0. With status 5 set for every target and 0 for target 12, target 12 gets 0 and the
// others get 5.
uint32_t HostRuntime::StatusFor(uint32_t request, uint32_t target) const {
  auto exact = answers_.find({request, target});
  if (exact != answers_.end()) {
    return exact->second.status;
  }
  auto every = answers_.find({request, kEveryTarget});
  return every != answers_.end() ? every->second.status : 0;
}

int HostRuntime::FormByHostHandle(uint32_t hostHandle) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i].context.hostHandle == hostHandle) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int32_t RUZID_CDECL HostRuntime::OsInfo(uint8_t* block) {
  if (g_bound == nullptr || block == nullptr) {
    return 0;
  }
  // The answer is this single byte; the rest of the block is left alone.
  block[2] = g_bound->osType_;
  std::vector<Field> fields = {NumberField("answer", g_bound->osType_)};
  // The explanation is written with the first answer and then not repeated.
  if (!g_bound->osTypeExplained_) {
    fields.push_back(WordsField("", "(the type code of the system: 131 and 5 are accepted)"));
    g_bound->osTypeExplained_ = true;
  }
  g_bound->transcript_.Write(
      Record{"host",
             0,
             "GxOsInfo operating-system type",
             fields,
             Record::Show::kBoth,
             {TextField("routine", "GxOsInfo"), NumberField("answer", g_bound->osType_)}});
  return 0;
}

int32_t RUZID_CDECL HostRuntime::RegisterCd(const uint8_t* code, const uint32_t* value,
                                            RuzidHostEntry entry) {
  // Both pointers are read below, so a null one ends the call quietly. The entry may be null, as
  // it is simply stored.
  if (g_bound == nullptr || code == nullptr || value == nullptr) {
    return 0;
  }
  g_bound->Registration(*code, *value, entry);
  return 0;
}

int32_t RUZID_CDECL HostRuntime::Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  if (g_bound == nullptr || block == nullptr) {
    return 0;
  }
  return g_bound->AnswerRequest(block, arg2, arg3, arg4);
}

void HostRuntime::Registration(uint8_t code, uint32_t value, RuzidHostEntry entry) {
  std::string what;
  if (code == 2) {
    termEntry_ = entry;
    what = "call the term entry when a form ends";
  } else if (code == 3) {
    // Registrations are counted per object, and the newest entry replaces the one before.
    // Registering an object twice therefore takes two stops before its entry is removed.
    auto& registration = updateEntries_[value];
    registration.entry = entry;
    ++registration.count;
    what = "call the update entry when object " + std::to_string(value) + " changes";
  } else if (code == 4) {
    auto found = updateEntries_.find(value);
    // A stop for an object that isn't registered changes nothing, but it is still written to the
    // transcript.
    if (found != updateEntries_.end() && --found->second.count <= 0) {
      updateEntries_.erase(found);
    }
    what = "stop calling the update entry for object " + std::to_string(value);
  } else {
    what = "unknown registration";
  }
  transcript_.Write(Record{"host",
                           0,
                           "GxRegisterCd " + std::to_string(code),
                           {WordsField("", what), NumberField("value", value)},
                           Record::Show::kBoth,
                           {TextField("routine", "GxRegisterCd"), NumberField("code", code),
                            NumberField("value", value), TextField("meaning", what)}});
}

// Sets the status in the block for each kind of request; the return value is 0 throughout. The
// meaning of arg2 and arg3 depends on the request number.
int32_t HostRuntime::AnswerRequest(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  const uint32_t request = block->hostFunction;
  const uint32_t target = block->hostTarget;
  const uint32_t status = StatusFor(request, target);
  std::string title = std::to_string(request) + " " + HostRequestName(request);
  if (request == 7005) {
    // arg3 is the 20-character title, arg4 the 64-character text.
    block->hostStatus = static_cast<uint16_t>(status);
    // The texts are taken at fixed length, without looking for a zero byte. A missing one becomes
    // empty.
    ShowTrace({arg3 != nullptr ? std::string(static_cast<const char*>(arg3), 20) : "",
               arg4 != nullptr ? std::string(static_cast<const char*>(arg4), 64) : ""});
    return 0;
  }
  // Trace requests have returned by now, so they don't appear in this list.
  requests.push_back(HostRequestSeen{request, target, status});
  if (request == 1008) {
    // Set before PostEvent, which reads the status back from the block for its record.
    block->hostStatus = static_cast<uint16_t>(status);
    PostEvent(block, static_cast<const EventAddress*>(arg2), static_cast<const EventRecord*>(arg3));
    return 0;
  }
  const std::string form = FormName(FormByHostHandle(block->hostHandle));
  std::vector<Field> fields = {NumberField("target", target), WordsField("form", form)};
  std::vector<Field> json = {TextField("form", form), NumberField("request", request),
                             NumberField("target", target)};
  if (request == 21) {
    block->hostStatus = static_cast<uint16_t>(status);
    // An object is given just when the status is 0; otherwise the block's field keeps its content.
    // It comes from an answer for exactly this target, and failing that the target's own number is
    // used: target 40 gives object 40.
    if (status == 0) {
      auto exact = answers_.find({21, target});
      block->hostObject =
          exact != answers_.end() && exact->second.object ? *exact->second.object : target;
    }
    fields.push_back(NumberField("-> status", status));
    json.push_back(NumberField("status", status));
    if (status == 0) {
      fields.push_back(NumberField("object", block->hostObject));
      json.push_back(NumberField("object", block->hostObject));
    }
  } else if (request == 3155 || request == 3257) {
    block->hostStatus = static_cast<uint16_t>(status);
    json.push_back(NumberField("status", status));
    // Written before FetchText, whose own record about the text should follow the request. The two
    // requests hold the length at different offsets, 16 and 14, and this branch returns without
    // the common record below.
    transcript_.Write(Record{"host", 0, title, fields, Record::Show::kBoth, json});
    FetchText(block, static_cast<const uint8_t*>(arg2), request == 3155 ? 16 : 14,
              static_cast<uint8_t*>(arg3));
    return 0;
  } else {
    block->hostStatus = static_cast<uint16_t>(status);
    fields.push_back(NumberField("-> status", status));
    json.push_back(NumberField("status", status));
  }
  (void)arg4;
  json.push_back(TextField("meaning", HostRequestName(request)));
  transcript_.Write(Record{"host", 0, title, fields, Record::Show::kBoth, json});
  return 0;
}

void HostRuntime::ShowTrace(const TraceLine& line) {
  const std::string& text = line.text;
  // The bridge writes a request line before a call and a result line after
  // it, alike but for the return code: the first of a call is its request.
  std::string which = "registration";
  if (text.rfind("Function:", 0) == 0) {
    // The return code fills eight characters from position 33, so a line needs at least 41 before
    // it can be judged. Shorter lines count as not failed.
    const bool failed = text.size() >= 41 && text.substr(33, 8) != "       0";
    // The counter stands on the left of the condition so that it also goes up for failed lines.
    // The first line with code 0 is the request and the next one the result; a first line with
    // another code is taken as a result at once.
    which = functionLinesInCall_++ == 0 && !failed ? "request" : "result";
  }
  const std::string marked = "(" + which + ") " + TrimRight(text);
  std::vector<Field> json = {TextField("which", which), TextField("title", TrimRight(line.title)),
                             TextField("text", TrimRight(text))};
  // Lines from the host's own reads are shown and marked, but not added to traces, which holds
  // just those of the script's calls.
  if (hostReading_) {
    json.push_back(BoolField("hostRead", true));
    transcript_.Write(
        Record{"trace", 0, "(the host's own read) " + marked, {}, Record::Show::kBoth, json});
  } else {
    traces.push_back(text);
    transcript_.Write(Record{"trace", 0, marked, {}, Record::Show::kBoth, json});
  }
}

void HostRuntime::FetchText(HostCallBlock* block, const uint8_t* lengthRecord, size_t lengthOffset,
                            uint8_t* valueBlock) {
  if (lengthRecord == nullptr || valueBlock == nullptr) {
    return;
  }
  const uint16_t length = ReadLittle16(lengthRecord + lengthOffset);
  const std::string text = ObjectText(block->hostTarget);
  // Limited by the room the bridge announced: 12 characters with room for 5 write 5. No zero byte
  // or padding is added after them.
  const size_t n = std::min<size_t>(text.size(), length);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, valueBlock);
  transcript_.Write(
      Record{"host",
             0,
             "writes the object's text",
             {TextField("", text.substr(0, n)), NumberField("room", length),
              NumberField("-> status", block->hostStatus)},
             Record::Show::kBoth,
             {NumberField("request", block->hostFunction), NumberField("target", block->hostTarget),
              TextField("text", text.substr(0, n)), NumberField("room", length),
              NumberField("status", block->hostStatus)}});
}

void HostRuntime::PostEvent(HostCallBlock* block, const EventAddress* address,
                            const EventRecord* record) {
  FormEvent event;
  // Is -1 if no form has this host handle. The event is still recorded, with "(no form)" as its
  // form.
  event.form = FormByHostHandle(block->hostHandle);
  // Either pointer may be null; the fields it would fill then keep the defaults of FormEvent.
  if (record != nullptr) {
    event.userValue = record->userValue;
    event.eventType = record->eventType;
    event.itemNumber = record->itemNumber;
    event.hszItem = record->hszItem;
  }
  if (address != nullptr) {
    event.eventObject = address->eventObject;
    event.eventTarget = address->eventTarget;
  }
  // Runs before the fields are gathered, since it may fill in itemName. The name is left out below
  // if it stays empty.
  if (namer_) {
    namer_(event);
  }
  std::vector<Field> fields = {WordsField("form", FormName(event.form)),
                               NumberField("item", event.itemNumber)};
  if (!event.itemName.empty()) {
    fields.push_back(Unlabelled(TextField("name", event.itemName)));
  }
  fields.push_back(NumberField("user", event.userValue));
  fields.push_back(NumberField("target", event.eventTarget));
  fields.push_back(NumberField("object", event.eventObject));
  fields.push_back(NumberField("-> status", block->hostStatus));
  std::vector<Field> json = {TextField("form", FormName(event.form)),
                             NumberField("eventType", event.eventType),
                             NumberField("item", event.itemNumber)};
  if (!event.itemName.empty()) {
    json.push_back(TextField("name", event.itemName));
  }
  json.push_back(NumberField("user", event.userValue));
  json.push_back(NumberField("target", event.eventTarget));
  json.push_back(NumberField("object", event.eventObject));
  json.push_back(NumberField("status", block->hostStatus));
  json.push_back(TextField("meaning", EventName(event.eventType)));
  transcript_.Write(Record{"event", 0,
                           std::to_string(event.eventType) + " " + EventName(event.eventType),
                           fields, Record::Show::kBoth, json});
  // Must come after the namer, which uses the current length of this list as the index of the
  // event being added.
  events.push_back(event);
}

}  // namespace ruzid::formhost
