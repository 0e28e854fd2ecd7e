#include "host_runtime.h"

#include <algorithm>
#include <cstring>

#include "fixed_text.h"
#include "words.h"

namespace formhost {
namespace {

// One more than the largest 32-bit number, so this key cannot collide with a real target, not even
// 0xFFFFFFFF; the map's target key is 64 bits wide for that.
constexpr uint64_t kEveryTarget = 0x100000000ull;

uint16_t readLittle16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

HostRuntime* HostRuntime::bound_ = nullptr;

HostRuntime::HostRuntime(Transcript& transcript) : transcript_(transcript) {}

HostRuntime::~HostRuntime() {
  if (bound_ == this) {
    bound_ = nullptr;
  }
}

void HostRuntime::bind() {
  bound_ = this;
  RuzidHostRoutines routines{};
  routines.osInfo = &HostRuntime::osInfo;
  routines.registerCd = &HostRuntime::registerCd;
  routines.tessel2 = &HostRuntime::tessel2;
  ruzid_bind_host(&routines);
}

int HostRuntime::addForm(const std::string& name, uint32_t hostHandle, const std::string& ownerId) {
  Form form;
  form.name = name;
  form.context.hostHandle = hostHandle;
  uint8_t identity[9];
  std::memset(identity, ' ', sizeof identity);
  std::memcpy(identity, ownerId.data(), std::min(ownerId.size(), sizeof identity));
  // The host keeps the form's identity at bytes 4..11 (what RUZID0TERM copies
  // back into ownerId) and the full nine bytes at 29..37.
  std::memcpy(form.context.reserved4, identity, 8);
  std::memcpy(form.context.ownerId, identity, 9);
  forms_.push_back(form);
  return static_cast<int>(forms_.size()) - 1;
}

int HostRuntime::formIndex(const std::string& name) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string HostRuntime::formName(int index) const {
  if (index < 0 || index >= static_cast<int>(forms_.size())) {
    return "(no form)";
  }
  return forms_[static_cast<size_t>(index)].name;
}

void HostRuntime::setAnswer(uint32_t request, std::optional<uint32_t> target, uint32_t status,
                            std::optional<uint32_t> object) {
  answers_[{request, target ? *target : kEveryTarget}] = Answer{status, object};
}

std::string HostRuntime::objectText(uint32_t target) const {
  auto found = objectText_.find(target);
  return found == objectText_.end() ? std::string() : found->second;
}

RuzidHostEntry HostRuntime::updateEntry(uint32_t target) const {
  auto found = updateEntries_.find(target);
  return found == updateEntries_.end() ? nullptr : found->second.entry;
}

uint32_t HostRuntime::statusFor(uint32_t request, uint32_t target) const {
  auto exact = answers_.find({request, target});
  if (exact != answers_.end()) {
    return exact->second.status;
  }
  auto every = answers_.find({request, kEveryTarget});
  return every != answers_.end() ? every->second.status : 0;
}

int HostRuntime::formByHostHandle(uint32_t hostHandle) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    if (forms_[i].context.hostHandle == hostHandle) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int32_t RUZID_CDECL HostRuntime::osInfo(uint8_t* block) {
  if (bound_ == nullptr || block == nullptr) {
    return 0;
  }
  block[2] = bound_->osType_;
  std::vector<Field> fields = {numberField("answer", bound_->osType_)};
  if (!bound_->osTypeExplained_) {
    fields.push_back(wordsField("", "(the type code of the system: 131 and 5 are accepted)"));
    bound_->osTypeExplained_ = true;
  }
  bound_->transcript_.write(
      Record{"host",
             0,
             "GxOsInfo operating-system type",
             fields,
             Record::Show::Both,
             {textField("routine", "GxOsInfo"), numberField("answer", bound_->osType_)}});
  return 0;
}

int32_t RUZID_CDECL HostRuntime::registerCd(const uint8_t* code, const uint32_t* value,
                                            RuzidHostEntry entry) {
  if (bound_ == nullptr || code == nullptr || value == nullptr) {
    return 0;
  }
  bound_->registration(*code, *value, entry);
  return 0;
}

int32_t RUZID_CDECL HostRuntime::tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  if (bound_ == nullptr || block == nullptr) {
    return 0;
  }
  return bound_->answer(block, arg2, arg3, arg4);
}

void HostRuntime::registration(uint8_t code, uint32_t value, RuzidHostEntry entry) {
  std::string what;
  if (code == 2) {
    termEntry_ = entry;
    what = "call the term entry when a form ends";
  } else if (code == 3) {
    auto& registration = updateEntries_[value];
    registration.entry = entry;
    ++registration.count;
    what = "call the update entry when object " + std::to_string(value) + " changes";
  } else if (code == 4) {
    auto found = updateEntries_.find(value);
    if (found != updateEntries_.end() && --found->second.count <= 0) {
      updateEntries_.erase(found);
    }
    what = "stop calling the update entry for object " + std::to_string(value);
  } else {
    what = "unknown registration";
  }
  transcript_.write(Record{"host",
                           0,
                           "GxRegisterCd " + std::to_string(code),
                           {wordsField("", what), numberField("value", value)},
                           Record::Show::Both,
                           {textField("routine", "GxRegisterCd"), numberField("code", code),
                            numberField("value", value), textField("meaning", what)}});
}

int32_t HostRuntime::answer(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  const uint32_t request = block->hostFunction;
  const uint32_t target = block->hostTarget;
  const uint32_t status = statusFor(request, target);
  std::string title = std::to_string(request) + " " + hostRequestName(request);
  if (request == 7005) {
    // arg3 is the 20-character title, arg4 the 64-character text.
    std::string text = arg4 != nullptr ? std::string(static_cast<const char*>(arg4), 64) : "";
    std::string traceTitle = arg3 != nullptr ? std::string(static_cast<const char*>(arg3), 20) : "";
    block->hostStatus = static_cast<uint16_t>(status);
    // The bridge writes a request line before a call and a result line after
    // it, alike but for the return code: the first of a call is its request.
    std::string which = "registration";
    if (text.rfind("Function:", 0) == 0) {
      const bool failed = text.size() >= 41 && text.substr(33, 8) != "       0";
      which = functionLinesInCall_++ == 0 && !failed ? "request" : "result";
    }
    const std::string marked = "(" + which + ") " + trimRight(text);
    std::vector<Field> json = {textField("which", which), textField("title", trimRight(traceTitle)),
                               textField("text", trimRight(text))};
    if (hostReading_) {
      json.push_back(boolField("hostRead", true));
      transcript_.write(
          Record{"trace", 0, "(the host's own read) " + marked, {}, Record::Show::Both, json});
    } else {
      traces.push_back(text);
      transcript_.write(Record{"trace", 0, marked, {}, Record::Show::Both, json});
    }
    return 0;
  }
  requests.push_back(HostRequestSeen{request, target, status});
  if (request == 1008) {
    block->hostStatus = static_cast<uint16_t>(status);
    postEvent(block, static_cast<const EventAddress*>(arg2), static_cast<const EventRecord*>(arg3));
    return 0;
  }
  const std::string form = formName(formByHostHandle(block->hostHandle));
  std::vector<Field> fields = {numberField("target", target), wordsField("form", form)};
  std::vector<Field> json = {textField("form", form), numberField("request", request),
                             numberField("target", target)};
  if (request == 21) {
    block->hostStatus = static_cast<uint16_t>(status);
    if (status == 0) {
      auto exact = answers_.find({21, target});
      block->hostObject =
          exact != answers_.end() && exact->second.object ? *exact->second.object : target;
    }
    fields.push_back(numberField("-> status", status));
    json.push_back(numberField("status", status));
    if (status == 0) {
      fields.push_back(numberField("object", block->hostObject));
      json.push_back(numberField("object", block->hostObject));
    }
  } else if (request == 3155 || request == 3257) {
    block->hostStatus = static_cast<uint16_t>(status);
    json.push_back(numberField("status", status));
    transcript_.write(Record{"host", 0, title, fields, Record::Show::Both, json});
    fetchText(block, static_cast<const uint8_t*>(arg2), request == 3155 ? 16 : 14,
              static_cast<uint8_t*>(arg3));
    return 0;
  } else {
    block->hostStatus = static_cast<uint16_t>(status);
    fields.push_back(numberField("-> status", status));
    json.push_back(numberField("status", status));
  }
  (void)arg4;
  json.push_back(textField("meaning", hostRequestName(request)));
  transcript_.write(Record{"host", 0, title, fields, Record::Show::Both, json});
  return 0;
}

void HostRuntime::fetchText(HostCallBlock* block, const uint8_t* lengthRecord, size_t lengthOffset,
                            uint8_t* valueBlock) {
  if (lengthRecord == nullptr || valueBlock == nullptr) {
    return;
  }
  const uint16_t length = readLittle16(lengthRecord + lengthOffset);
  const std::string text = objectText(block->hostTarget);
  const size_t n = std::min<size_t>(text.size(), length);
  std::memcpy(valueBlock, text.data(), n);
  transcript_.write(
      Record{"host",
             0,
             "writes the object's text",
             {textField("", text.substr(0, n)), numberField("room", length),
              numberField("-> status", block->hostStatus)},
             Record::Show::Both,
             {numberField("request", block->hostFunction), numberField("target", block->hostTarget),
              textField("text", text.substr(0, n)), numberField("room", length),
              numberField("status", block->hostStatus)}});
}

void HostRuntime::postEvent(HostCallBlock* block, const EventAddress* address,
                            const EventRecord* record) {
  FormEvent event;
  event.form = formByHostHandle(block->hostHandle);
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
  if (namer_) {
    namer_(event);
  }
  std::vector<Field> fields = {wordsField("form", formName(event.form)),
                               numberField("item", event.itemNumber)};
  if (!event.itemName.empty()) {
    fields.push_back(unlabelled(textField("name", event.itemName)));
  }
  fields.push_back(numberField("user", event.userValue));
  fields.push_back(numberField("target", event.eventTarget));
  fields.push_back(numberField("object", event.eventObject));
  fields.push_back(numberField("-> status", block->hostStatus));
  std::vector<Field> json = {textField("form", formName(event.form)),
                             numberField("eventType", event.eventType),
                             numberField("item", event.itemNumber)};
  if (!event.itemName.empty()) {
    json.push_back(textField("name", event.itemName));
  }
  json.push_back(numberField("user", event.userValue));
  json.push_back(numberField("target", event.eventTarget));
  json.push_back(numberField("object", event.eventObject));
  json.push_back(numberField("status", block->hostStatus));
  json.push_back(textField("meaning", eventName(event.eventType)));
  transcript_.write(Record{"event", 0,
                           std::to_string(event.eventType) + " " + eventName(event.eventType),
                           fields, Record::Show::Both, json});
  events.push_back(event);
}

}  // namespace formhost
