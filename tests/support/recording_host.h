// A test host run-time that records every call the bridge makes to it.
//
// Constructing a RecordingHost binds its three routines with ruzid_bind_host
// (only one may exist at a time); the destructor binds NULL again, so the
// bridge goes back to finding the routines by name. Every call of GxOsInfo,
// GxRegisterCd and Tessel2 is appended to Calls() in the order it was made,
// with copies of its arguments, so a test can look at what was passed after
// the fact. What the host answers is set with the Set... functions:
//
//   GxOsInfo      writes the OS type code (SetOsType, default 131) into byte 2.
//   GxRegisterCd  records code, value and entry; answers nothing.
//   Tessel2       writes hostStatus (SetStatus, default 0) for every request.
//                 Request 21 answered with status 0 also writes hostObject:
//                 SetObject's value for the target, else DefaultObjectFor().
//                 Requests 3155/3257 write SetText's text for the target into
//                 the value block, at most the length the record gives.
//
// Every routine returns SetResult's value (default 0).
//
// Hooks, so that a test can call RUZID re-entrantly from inside the host:
//   onTessel2               runs after the call has been answered and
//                           recorded; calls it causes are recorded after it.
//   onTessel2BeforeAnswer   runs first, before the host writes anything
//                           (hostStatus, hostObject, the text of 3155/3257),
//                           with the arguments as the bridge passed them; the
//                           host then answers into the same addresses, as a
//                           host that calls back before it answers does.
//   onRegisterCdBeforeAnswer  the same for GxRegisterCd, before the host
//                           takes the registration and returns.
// Every hook sees every request; a test picks the one it wants by
// block->hostFunction (or the code). A call is recorded in the order the
// calls were made (a call before the calls its before-answer hook causes);
// its record is completed (blockOut, valueWritten, result) once it has been
// answered, so it shows what the host wrote after the hook.
#ifndef RUZID_TESTS_SUPPORT_RECORDING_HOST_H_
#define RUZID_TESTS_SUPPORT_RECORDING_HOST_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ruzid/host.h"

namespace ruzid::test {

// Which of the three routines the host has. A routine that is absent is bound
// as a null member, so the bridge behaves as for a host without it.
struct HostRoutinesPresent {
  bool osInfo = true;
  bool registerCd = true;
  bool tessel2 = true;
};

enum class HostRoutine { kOsInfo, kRegisterCd, kTessel2 };

// Request 1008 taken apart into plain, naturally aligned fields (the packed
// records cannot be bound to references safely, which test macros do).
struct PostedEvent {
  alignas(4) HostCallBlock block{};  // as passed in
  // EventAddress, the second argument.
  uint32_t eventObject = 0;
  uint32_t eventTarget = 0;
  uint32_t addressZero = 0;  // offset 8, must be 0
  // EventRecord, the third argument.
  uint32_t recordZero = 0;  // offset 0, must be 0
  uint16_t userValue = 0;
  uint16_t eventType = 0;
  uint16_t itemNumber = 0;
  uint32_t hszItem = 0;
  std::array<uint8_t, 8> recordTail{};  // offset 14, must be all 0
};

// One call of a host routine. Only the fields of its routine (and, for
// Tessel2, of its request number) are filled; the rest stay zero or empty.
struct HostCall {
  HostRoutine routine = HostRoutine::kTessel2;
  int32_t result = 0;  // what the routine returned

  // GxOsInfo: the 13-byte block as passed in and as left.
  std::array<uint8_t, 13> osBlockIn{};
  std::array<uint8_t, 13> osBlockOut{};

  // GxRegisterCd.
  uint8_t code = 0;
  uint32_t value = 0;
  RuzidHostEntry entry = nullptr;

  // Tessel2, every request. Aligned, so that every field is too.
  alignas(4) HostCallBlock blockIn{};   // as passed in
  alignas(4) HostCallBlock blockOut{};  // as left after the host answered
  const HostCallBlock* blockAddress = nullptr;
  std::array<bool, 3> argPresent{};  // arguments 2, 3, 4 non-null

  // 21 for a server item: the 7 bytes of argument 2 and whether argument 3
  // is the block's own hostStatus field.
  std::string statusText;
  bool statusArgIsBlockStatus = false;

  // 1008: the block and both records.
  PostedEvent event;

  // 3001: the 2-byte argument.
  uint16_t releaseField = 0;

  // 3155 (34 bytes) and 3257 (36 bytes): the record, the length it gives
  // (offset 16 or 14), the value block's address and what the host wrote.
  std::vector<uint8_t> fetchRecord;
  uint16_t fetchLength = 0;
  uint8_t* valueBlock = nullptr;
  std::string valueWritten;

  // 7005: message parameters, title and text.
  std::array<uint8_t, 10> messageParameters{};
  std::string traceTitle;  // 20 characters
  std::string traceText;   // 64 characters, as passed (not trimmed)

  uint16_t Request() const { return blockIn.hostFunction; }
};

class RecordingHost {
 public:
  explicit RecordingHost(HostRoutinesPresent present = {});
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // Rebinds with another set of routines present; the record is kept.
  void Bind(HostRoutinesPresent present);

  // What the host answers.
  void SetOsType(uint8_t type) { osType_ = type; }
  void SetResult(int32_t result) { result_ = result; }
  // hostStatus for a request: for one target, or for every target without
  // its own value. The target is the block's hostTarget as passed in.
  void SetStatus(uint16_t request, uint16_t status) { statusAnyTarget_[request] = status; }
  void SetStatus(uint16_t request, uint32_t target, uint16_t status) {
    status_[{request, target}] = status;
  }
  // hostObject answered to request 21 for a target.
  void SetObject(uint32_t target, uint32_t object) { object_[target] = object; }
  // Text written into the value block of 3155/3257 for a target.
  void SetText(uint32_t target, std::string text) { text_[target] = std::move(text); }

  // The hostObject answered to request 21 for a target without SetObject:
  // target + 0x10000, non-zero and different for every target below
  // 0xFFFF0000, so a test can tell which target an object came from.
  static constexpr uint32_t DefaultObjectFor(uint32_t target) { return target + 0x10000u; }

  using Tessel2Hook = std::function<void(HostCallBlock* block, void* arg2, void* arg3, void* arg4)>;
  // Called after each Tessel2 call has been answered and recorded.
  Tessel2Hook onTessel2;
  // Called inside each Tessel2 call before the host answers it.
  Tessel2Hook onTessel2BeforeAnswer;
  // Called inside each GxRegisterCd call before the host takes it.
  std::function<void(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry)>
      onRegisterCdBeforeAnswer;

  // The record.
  const std::vector<HostCall>& Calls() const { return calls_; }
  std::vector<HostCall> CallsOf(HostRoutine routine) const;
  std::vector<HostCall> Requests(uint16_t request) const;  // Tessel2 calls of one number
  std::vector<HostCall> Registrations() const { return CallsOf(HostRoutine::kRegisterCd); }
  std::vector<std::string> TraceLines() const;  // 7005 texts, trailing spaces kept
  std::vector<PostedEvent> PostedEvents() const;
  void Clear() { calls_.clear(); }

  // The routines themselves, as bound.
  static int32_t OsInfo(uint8_t* block);
  static int32_t RegisterCd(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry);
  static int32_t Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4);

 private:
  uint16_t StatusFor(uint16_t request, uint32_t target) const;
  void Answer(HostCallBlock* block, void* arg3, HostCall& call);

  static RecordingHost* g_current;

  uint8_t osType_ = 131;
  int32_t result_ = 0;
  std::map<std::pair<uint16_t, uint32_t>, uint16_t> status_;
  std::map<uint16_t, uint16_t> statusAnyTarget_;
  std::map<uint32_t, uint32_t> object_;
  std::map<uint32_t, std::string> text_;
  std::vector<HostCall> calls_;
};

}  // namespace ruzid::test

#endif  // RUZID_TESTS_SUPPORT_RECORDING_HOST_H_
