// Whether a client waits, after a request its partner answered, for the
// extra acknowledgement that some partners send: the decision, free of any
// platform, so that it can be tested with a fake queue and clock.
//
// A server on Wine's DDEML posts one more WM_DDE_ACK after the WM_DDE_DATA
// that answers a request, at times a few milliseconds after
// DdeClientTransaction has returned, at times much later on a loaded
// machine; the client must take it before its next transaction on that
// conversation, which would otherwise take it for its own answer and fail.
// It is a property of the partner: a server that speaks the DDE messages
// itself, or any server on Windows, sends none. So the policy learns it per
// partner process (DDEML makes a server window per conversation, so a window
// is only a conversation), and only where it can happen.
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

// The process that owns a partner's window, by its id; 0 is none.
enum class PartnerProcess : uint32_t {};
// A client conversation, by its handle's value.
enum class ConversationKey : uintptr_t {};

// A conversation and the process of its partner, which travel together.
struct Partner {
  ConversationKey conversation{};
  PartnerProcess process{};
};

// The client's conversation window as the policy sees it: its queue, the
// time, and whether a conversation seen before still lasts.
class AckQueue {
 public:
  virtual ~AckQueue() = default;
  // Delivers one extra acknowledgement already queued for the window; false
  // when none is.
  virtual bool DeliverQueuedAck() = 0;
  // Returns when a message may have been posted, or after `ms`.
  virtual void WaitForPosted(uint32_t ms) = 0;
  virtual uint64_t NowMs() = 0;
  // Whether `partner`'s conversation still lasts, with its partner still
  // in that process (process ids are reused).
  virtual bool StillConnected(const Partner& partner) = 0;
};

class TrailingAckPolicy {
 public:
  // The longest wait at the first answered request to a partner not yet
  // known; what a partner that sends none pays, once while the client has
  // conversations with it.
  static constexpr uint32_t kFirstWaitMs = 50;
  // The longest wait for the acknowledgement of a partner known to send it.
  // It comes within milliseconds, so the wait ends then; the bound is paid
  // only by a partner that stopped sending, which then counts as one that
  // sends none.
  static constexpr uint32_t kKnownSenderWaitMs = 250;
  // Partner processes remembered; those with no conversation left go first
  // to make room, then the one met first.
  static constexpr size_t kPartnersKept = 64;
  // Queued acknowledgements delivered before one transaction, at most.
  static constexpr int kQueuedAcksTaken = 8;

  explicit TrailingAckPolicy(TrailingAckPlatform platform) : platform_(platform) {}

  // False where no partner sends it: the caller need not even look.
  bool PartnersMaySend() const { return platform_ == TrailingAckPlatform::kPartnersMaySend; }

  // Before any transaction on `partner`'s conversation: delivers the
  // acknowledgements already queued for it, so that none is taken for the
  // transaction's answer, and marks a partner that sent one as one that
  // sends, however late it came. Never waits.
  void BeforeTransaction(const Partner& partner, AckQueue& queue);

  // After a request that `partner` answered: delivers its extra
  // acknowledgement through `queue` when it sends one, waiting for it as
  // described above; a partner known to send none costs no wait. Nothing
  // where no partner sends it, nor for process 0.
  void AfterAnsweredRequest(const Partner& partner, AckQueue& queue);

 private:
  enum class Sends : uint8_t { kUnknown, kAck, kNothing };
  struct Known {
    PartnerProcess process;
    Sends sends;
    std::vector<ConversationKey> conversations;  // those it was met on
  };

  // What is known of the partner's process, learnt afresh when none of the
  // conversations it was met on lasts.
  Known& Meet(const Partner& partner, AckQueue& queue);
  void MakeRoom(AckQueue& queue);
  static bool AnyStillConnected(const Known& known, AckQueue& queue);

  TrailingAckPlatform platform_;
  std::vector<Known> known_;  // in the order met
};

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_TRAILING_ACK_POLICY_H_
