// Whether a client waits, after a request its partner answered, for the
// extra acknowledgement that some partners send: the decision, free of any
// platform, so that it can be tested with a fake queue and clock.
//
// A server on Wine's DDEML posts one more WM_DDE_ACK after the WM_DDE_DATA
// that answers a request, at times a few milliseconds after
// DdeClientTransaction has returned; the client must take it before its
// next transaction on that conversation, which would otherwise take it for
// its own answer and fail. It is a property of the partner: a server that
// speaks the DDE messages itself, or any server on Windows, sends none. So
// the policy learns it per partner window, and only where it can happen.
#ifndef RUZID_DDESUB_TRAILING_ACK_POLICY_H_
#define RUZID_DDESUB_TRAILING_ACK_POLICY_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruzid::ddesub {

// Whether any partner on this platform may send the extra acknowledgement.
enum class TrailingAckPlatform : uint8_t {
  kNoPartnerSends,   // Windows: nothing ever waits
  kPartnersMaySend,  // Wine: learnt per partner
};

// The client's conversation window as the policy sees it: its queue and the
// time.
class AckQueue {
 public:
  virtual ~AckQueue() = default;
  // Delivers one extra acknowledgement already queued for the window; false
  // when none is.
  virtual bool DeliverQueuedAck() = 0;
  // Returns when a message may have been posted, or after `ms`.
  virtual void WaitForPosted(uint32_t ms) = 0;
  virtual uint64_t NowMs() = 0;
};

// A partner's window, as a number; 0 is no window.
enum class PartnerWindow : uintptr_t {};

class TrailingAckPolicy {
 public:
  // The longest wait at the first answered request to a partner not yet
  // known; what a partner that sends none pays, once.
  static constexpr uint32_t kFirstWaitMs = 50;
  // The longest wait for the acknowledgement of a partner known to send it.
  // It comes within milliseconds, so the wait ends then; the bound is paid
  // only by a partner that stopped sending, which then counts as one that
  // sends none.
  static constexpr uint32_t kKnownSenderWaitMs = 250;
  // Partners remembered; the one learnt first is forgotten to make room.
  static constexpr size_t kPartnersKept = 64;

  explicit TrailingAckPolicy(TrailingAckPlatform platform) : platform_(platform) {}

  // False where no partner sends it: the caller need not even look.
  bool PartnersMaySend() const { return platform_ == TrailingAckPlatform::kPartnersMaySend; }

  // After a request that `partner` answered: delivers its extra
  // acknowledgement through `queue` when it sends one, waiting for it as
  // described above; a partner known to send none costs no wait. Nothing
  // where no partner sends it, nor for partner 0.
  void AfterAnsweredRequest(PartnerWindow partner, AckQueue& queue);

 private:
  enum class Sends : uint8_t { kAck, kNothing };
  struct Known {
    PartnerWindow partner;
    Sends sends;
  };

  Known* Find(PartnerWindow partner);
  void Learn(PartnerWindow partner, Sends sends);

  TrailingAckPlatform platform_;
  std::vector<Known> known_;  // in the order learnt
};

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_TRAILING_ACK_POLICY_H_
