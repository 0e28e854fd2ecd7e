#include "ddesub/trailing_ack_policy.h"

#include <algorithm>

namespace ruzid::ddesub {
namespace {

// Between two looks at the queue while waiting, should the wake-up on a new
// posted message not come.
constexpr uint32_t kPollMs = 2;

// Waits up to boundMs for the acknowledgement; true when it was delivered.
bool WaitForAck(AckQueue& queue, uint32_t boundMs) {
  const uint64_t deadline = queue.NowMs() + boundMs;
  for (;;) {
    if (queue.DeliverQueuedAck()) return true;
    const uint64_t now = queue.NowMs();
    if (now >= deadline) return false;
    queue.WaitForPosted(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kPollMs)));
  }
}

}  // namespace

void TrailingAckPolicy::BeforeTransaction(const Partner& partner, AckQueue& queue) {
  if (!PartnersMaySend() || partner.process == PartnerProcess{}) return;
  int taken = 0;
  while (taken < kQueuedAcksTaken && queue.DeliverQueuedAck()) ++taken;
  if (taken > 0) Meet(partner, queue).sends = Sends::kAck;
}

void TrailingAckPolicy::AfterAnsweredRequest(const Partner& partner, AckQueue& queue) {
  if (!PartnersMaySend() || partner.process == PartnerProcess{}) return;
  const Sends sends = Meet(partner, queue).sends;
  if (sends == Sends::kNothing) return;
  const bool came = WaitForAck(queue, sends == Sends::kUnknown ? kFirstWaitMs : kKnownSenderWaitMs);
  // Looked up again: delivering messages runs callbacks, which may make
  // transactions of their own and so change what is known.
  Meet(partner, queue).sends = came ? Sends::kAck : Sends::kNothing;
}

TrailingAckPolicy::Known& TrailingAckPolicy::Meet(const Partner& partner, AckQueue& queue) {
  auto at = std::find_if(known_.begin(), known_.end(),
                         [&partner](const Known& k) { return k.process == partner.process; });
  if (at == known_.end()) {
    MakeRoom(queue);
    known_.push_back({partner.process, Sends::kUnknown, {partner.conversation}});
    return known_.back();
  }
  std::vector<ConversationKey>& conversations = at->conversations;
  if (std::find(conversations.begin(), conversations.end(), partner.conversation) ==
      conversations.end()) {
    // A conversation new to the policy: the ended ones are dropped, and when
    // none is left this may be another process under a reused id.
    const PartnerProcess process = at->process;
    std::erase_if(conversations, [&queue, process](ConversationKey conversation) {
      return !queue.StillConnected({conversation, process});
    });
    if (conversations.empty()) at->sends = Sends::kUnknown;
    conversations.push_back(partner.conversation);
  }
  return *at;
}

void TrailingAckPolicy::MakeRoom(AckQueue& queue) {
  if (known_.size() < kPartnersKept) return;
  const auto ended = std::find_if(known_.begin(), known_.end(), [&queue](const Known& k) {
    return !AnyStillConnected(k, queue);
  });
  known_.erase(ended != known_.end() ? ended : known_.begin());
}

bool TrailingAckPolicy::AnyStillConnected(const Known& known, AckQueue& queue) {
  return std::any_of(known.conversations.begin(), known.conversations.end(),
                     [&](ConversationKey conversation) {
                       return queue.StillConnected({conversation, known.process});
                     });
}

}  // namespace ruzid::ddesub
