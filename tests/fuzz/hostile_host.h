// A host run-time that answers the bridge as any host might: any status to
// any request, any length of text for 3155 and 3257 (never past the length it
// is given), any operating-system code, and, when armed, a call back into the
// bridge from inside Tessel2 or GxRegisterCd, either after it has answered or
// before (then it reads its arguments and writes its answer once the nested
// call has returned, into the addresses the bridge passed). It reads every
// record it is handed, so that AddressSanitizer sees one that is too short
// or freed.
//
// It also checks what the bridge hands back of its answers: an event's
// eventObject is an object it answered to request 21 for that item's target
// with status 0 (or 0, for a target it refused), and a poke or an execute
// whose event it refused is not acknowledged (Begin/EndPeerSend).
#ifndef RUZID_TESTS_FUZZ_HOSTILE_HOST_H_
#define RUZID_TESTS_FUZZ_HOSTILE_HOST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ruzid/host.h"
#include "tests/fuzz/byte_source.h"

namespace ruzid::fuzz {

struct HostAnswers {
  uint8_t osType = 5;
  uint16_t status21 = 0;    // register item
  uint16_t status1008 = 0;  // post event
  uint16_t status3001 = 0;  // release item
  uint16_t statusText = 0;  // 3155, 3257
  uint8_t textMode = 0;     // 0 full length, 1 nothing, 2 half, 3 one byte, 4 zero bytes
};

// When an armed host calls back into the bridge.
enum class Reentry : uint8_t { kAfterAnswer, kBeforeAnswer };

// A timing decision: an odd byte calls back before answering, an even one
// (and an exhausted source, which reads 0) after.
inline Reentry PickReentry(ByteSource& src) {
  return (src.Next() & 1) != 0 ? Reentry::kBeforeAnswer : Reentry::kAfterAnswer;
}

class HostileHost {
 public:
  // Binds the host routines (ruzid_bind_host) to this host; one at a time.
  HostileHost();
  ~HostileHost();
  HostileHost(const HostileHost&) = delete;
  HostileHost& operator=(const HostileHost&) = delete;

  HostAnswers& Answers() { return answers_; }

  // Reads new answers from `src`.
  void PickAnswers(ByteSource& src);

  // Makes the next `times` host calls of request `request` (0: any Tessel2
  // request, 1: any GxRegisterCd) run `reenter` from inside the call, after
  // the host has answered or before.
  void Arm(uint16_t request, unsigned times, Reentry when = Reentry::kAfterAnswer);
  void Disarm() { armedTimes_ = 0; }
  void SetReentry(std::function<void()> reenter) { reenter_ = std::move(reenter); }

  // Targets registered with code 3 and not yet withdrawn.
  const std::set<uint32_t>& UpdateTargets() const { return updateTargets_; }
  RuzidHostEntry TermEntry() const { return termEntry_; }
  RuzidHostEntry UpdateEntry() const { return updateEntry_; }
  unsigned long Calls() const { return calls_; }

  // Forgets what was registered (after a reset of the bridge).
  void Forget();

  // A peer's poke or execute to a form's server starts and ends around the
  // DDEML transaction; EndPeerSend says whether the host refused (status not
  // 0) the event that the form's server raised for it.
  void BeginPeerSend();
  bool EndPeerSend();

 private:
  static int32_t OsInfo(uint8_t* block);
  static int32_t RegisterCd(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry);
  static int32_t Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4);
  // Runs `reenter` when armed for `request` at this point of the call.
  void MaybeReenter(uint16_t request, Reentry at);
  // Request 21 answered `object` for `target` with `status`.
  void NoteBinding(uint32_t object, uint32_t target, uint16_t status);
  // Request 1008 names `object` for `target`.
  void CheckEventObject(uint32_t object, uint32_t target) const;
  // Request 1008 of `eventType` answered with `status`.
  void NoteEventAnswer(uint16_t eventType, uint16_t status);

  // What request 21 answered, by object (the host never gives one twice);
  // objects below forgottenBelow_ were dropped to keep the record small.
  struct Binding {
    uint32_t target = 0;
    bool refused = false;
  };
  std::map<uint32_t, Binding> bindings_;
  uint32_t forgottenBelow_ = 0;
  std::set<uint32_t> refusedTargets_;
  bool refusedTargetsDropped_ = false;
  // Targets of the requests 21 being answered now: until the answer, the
  // item's events carry object 0.
  std::multiset<uint32_t> bindingTargets_;
  // Pokes and executes in progress, innermost last, with the host's re-entry
  // depth when each started: the form's event for it comes at that depth.
  struct PeerSend {
    int depth = 0;
    bool refused = false;
  };
  std::vector<PeerSend> sends_;

  HostAnswers answers_;
  uint16_t armedRequest_ = 0;
  unsigned armedTimes_ = 0;
  Reentry armedWhen_ = Reentry::kAfterAnswer;
  int depth_ = 0;
  std::function<void()> reenter_;
  std::set<uint32_t> updateTargets_;
  RuzidHostEntry termEntry_ = nullptr;
  RuzidHostEntry updateEntry_ = nullptr;
  uint32_t nextObject_ = 0x5000;
  unsigned long calls_ = 0;
};

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_HOSTILE_HOST_H_
