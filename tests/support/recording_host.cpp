/*
 * Stands in for the host: three static routines are handed to the bridge, and each call to them
 * becomes a HostCall appended to calls_. Since the routines are plain functions without a context
 * argument, they reach the object through g_current. A Tessel2 call first copies its arguments,
 * then runs the before-answer hook, then is answered from the configured maps and completed in
 * place, and last runs onTessel2. The query functions return filtered copies of the record, so
 * later calls do not change what a test already holds.
 */
#include "tests/support/recording_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace ruzid::test {

namespace {

// Built byte by byte, so the address needs no alignment: bytes 0x34 0x12 give 0x1234.
uint16_t ReadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Where the length sits in the record of 3155 and 3257, and how long it is.
struct FetchLayout {
  size_t size;
  size_t lengthOffset;
};
// An empty result also tells Answer that the request takes no text.
std::optional<FetchLayout> FetchLayoutOf(uint16_t request) {
  if (request == 3155) {
    return FetchLayout{34, 16};
  }
  if (request == 3257) {
    return FetchLayout{36, 14};
  }
  return std::nullopt;
}

}  // namespace

RecordingHost* RecordingHost::g_current = nullptr;

RecordingHost::RecordingHost(HostRoutinesPresent present) {
  // A second object would take over g_current and receive the calls meant for the first, so the
  // program stops here.
  if (g_current != nullptr) {
    std::fprintf(stderr, "RecordingHost: only one may exist at a time\n");
    std::abort();
  }
  g_current = this;
  Bind(present);
}

RecordingHost::~RecordingHost() {
  // Unbound before g_current is cleared, because the routines dereference it without a check.
  ruzid_bind_host(nullptr);
  g_current = nullptr;
}

void RecordingHost::Bind(HostRoutinesPresent present) {
  RuzidHostRoutines routines{};
  routines.osInfo = present.osInfo ? &OsInfo : nullptr;
  routines.registerCd = present.registerCd ? &RegisterCd : nullptr;
  routines.tessel2 = present.tessel2 ? &Tessel2 : nullptr;
  ruzid_bind_host(&routines);
}

std::vector<HostCall> RecordingHost::CallsOf(HostRoutine routine) const {
  std::vector<HostCall> out;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
               [routine](const HostCall& c) { return c.routine == routine; });
  return out;
}

std::vector<HostCall> RecordingHost::Requests(uint16_t request) const {
  std::vector<HostCall> out;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out), [request](const HostCall& c) {
    return c.routine == HostRoutine::kTessel2 && c.Request() == request;
  });
  return out;
}

std::vector<std::string> RecordingHost::TraceLines() const {
  std::vector<std::string> out;
  for (const HostCall& c : Requests(7005)) {
    out.push_back(c.traceText);
  }
  return out;
}

std::vector<PostedEvent> RecordingHost::PostedEvents() const {
  std::vector<PostedEvent> out;
  for (const HostCall& c : Requests(1008)) {
    out.push_back(c.event);
  }
  return out;
}

uint16_t RecordingHost::StatusFor(uint16_t request, uint32_t target) const {
  // A value for the exact target wins over the one for the whole request, even when it is 0: after
  // SetStatus(21, 5) and SetStatus(21, 7, 0), target 7 gets 0 and the others get 5.
  if (auto it = status_.find({request, target}); it != status_.end()) {
    return it->second;
  }
  if (auto it = statusAnyTarget_.find(request); it != statusAnyTarget_.end()) {
    return it->second;
  }
  return 0;
}

int32_t RecordingHost::OsInfo(uint8_t* block) {
  RecordingHost& self = *g_current;
  HostCall call;
  call.routine = HostRoutine::kOsInfo;
  // Copied before byte 2 is overwritten, so osBlockIn keeps what the caller put there. The
  // caller's block must hold at least 13 bytes.
  std::memcpy(call.osBlockIn.data(), block, call.osBlockIn.size());
  block[2] = self.osType_;
  std::memcpy(call.osBlockOut.data(), block, call.osBlockOut.size());
  call.result = self.result_;
  self.calls_.push_back(std::move(call));
  return self.result_;
}

int32_t RecordingHost::RegisterCd(const uint8_t* code, const uint32_t* value,
                                  RuzidHostEntry entry) {
  RecordingHost& self = *g_current;
  HostCall call;
  call.routine = HostRoutine::kRegisterCd;
  call.code = *code;
  std::memcpy(&call.value, value, sizeof call.value);
  call.entry = entry;
  // Recorded before the hook runs, so that the calls it causes come after.
  const size_t at = self.calls_.size();
  self.calls_.push_back(std::move(call));
  if (self.onRegisterCdBeforeAnswer) {
    self.onRegisterCdBeforeAnswer(code, value, entry);
  }
  // Looked up by index again, since calls made by the hook may have reallocated calls_. A hook
  // must not call Clear(), which would leave this position without an element.
  self.calls_[at].result = self.result_;
  return self.result_;
}

namespace {

// Copies the further arguments of the request, by its number.
void CopyArguments(HostCall& call, HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  const auto* a2 = static_cast<const uint8_t*>(arg2);
  switch (call.Request()) {
    case 21:
      if (a2 != nullptr) {
        // Takes exactly 7 bytes, with no stop at a NUL.
        call.statusText.assign(reinterpret_cast<const char*>(a2), 7);
      }
      // Compares addresses, so it needs the caller's own block; the copy in blockIn has a
      // different one.
      call.statusArgIsBlockStatus = arg3 == static_cast<void*>(&block->hostStatus);
      break;
    case 1008: {
      call.event.block = call.blockIn;
      if (arg2 != nullptr) {
        EventAddress a;
        std::memcpy(&a, arg2, sizeof a);
        call.event.eventObject = a.eventObject;
        call.event.eventTarget = a.eventTarget;
        call.event.addressZero = a.zero;
      }
      if (arg3 != nullptr) {
        EventRecord r;
        std::memcpy(&r, arg3, sizeof r);
        call.event.recordZero = r.zero0;
        call.event.userValue = r.userValue;
        call.event.eventType = r.eventType;
        call.event.itemNumber = r.itemNumber;
        call.event.hszItem = r.hszItem;
        std::memcpy(call.event.recordTail.data(), r.zero14, sizeof r.zero14);
      }
      break;
    }
    case 3001:
      if (a2 != nullptr) {
        call.releaseField = ReadLe16(a2);
      }
      break;
    case 3155:
    case 3257:
      if (a2 != nullptr) {
        // Dereferenced unchecked because both case labels have a layout; a request added here
        // needs one in FetchLayoutOf too.
        const FetchLayout layout = *FetchLayoutOf(call.Request());
        call.fetchRecord.assign(a2, a2 + layout.size);
        call.fetchLength = ReadLe16(a2 + layout.lengthOffset);
      }
      // Only the address is kept; Answer fills in valueWritten later.
      call.valueBlock = static_cast<uint8_t*>(arg3);
      break;
    case 7005:
      if (a2 != nullptr) {
        std::memcpy(call.messageParameters.data(), a2, 10);
      }
      if (arg3 != nullptr) {
        call.traceTitle.assign(static_cast<const char*>(arg3), 20);
      }
      if (arg4 != nullptr) {
        call.traceText.assign(static_cast<const char*>(arg4), 64);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void RecordingHost::Answer(HostCallBlock* block, void* arg3, HostCall& call) {
  const uint16_t request = call.Request();
  // Taken from the copy made on entry, so a hook that alters the block does not change which
  // answer is chosen.
  const uint32_t target = call.blockIn.hostTarget;
  block->hostStatus = StatusFor(request, target);
  if (request == 21 && block->hostStatus == 0) {
    auto it = object_.find(target);
    // Without SetObject, target 31 yields 31 + 65536 = 65567. With a non-zero status hostObject is
    // left as it was.
    block->hostObject = it != object_.end() ? it->second : DefaultObjectFor(target);
  }
  // An empty fetchRecord means argument 2 was null, so no length is known and nothing is written.
  if (FetchLayoutOf(request) && arg3 != nullptr && !call.fetchRecord.empty()) {
    auto it = text_.find(target);
    if (it != text_.end()) {
      // No padding or terminator is added: "Hello" with length 3 writes "Hel", and "7" with length
      // 16 writes one byte.
      const size_t n = std::min<size_t>(it->second.size(), call.fetchLength);
      std::memcpy(arg3, it->second.data(), n);
      call.valueWritten = it->second.substr(0, n);
    }
  }
}

int32_t RecordingHost::Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  RecordingHost& self = *g_current;
  HostCall call;
  call.routine = HostRoutine::kTessel2;
  call.blockIn = *block;
  call.blockAddress = block;
  call.argPresent = {arg2 != nullptr, arg3 != nullptr, arg4 != nullptr};
  CopyArguments(call, block, arg2, arg3, arg4);
  // Recorded (by position: the hook may add calls) before the hook runs, so
  // that the calls it causes come after this one.
  const size_t at = self.calls_.size();
  self.calls_.push_back(std::move(call));
  if (self.onTessel2BeforeAnswer) {
    self.onTessel2BeforeAnswer(block, arg2, arg3, arg4);
  }
  // This reference is taken only after the first hook and not used past the second, as either may
  // grow calls_.
  HostCall& made = self.calls_[at];
  self.Answer(block, arg3, made);
  made.blockOut = *block;
  made.result = self.result_;
  // Saved before onTessel2 runs, so a SetResult in that hook affects later calls and this one
  // returns the value it recorded.
  const int32_t result = self.result_;
  if (self.onTessel2) {
    self.onTessel2(block, arg2, arg3, arg4);
  }
  return result;
}

}  // namespace ruzid::test
