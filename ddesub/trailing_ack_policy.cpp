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

void TrailingAckPolicy::AfterAnsweredRequest(PartnerWindow partner, AckQueue& queue) {
  if (!PartnersMaySend() || partner == PartnerWindow{}) return;
  const Known* known = Find(partner);
  if (known != nullptr && known->sends == Sends::kNothing) return;
  const uint32_t bound = known == nullptr ? kFirstWaitMs : kKnownSenderWaitMs;
  Learn(partner, WaitForAck(queue, bound) ? Sends::kAck : Sends::kNothing);
}

TrailingAckPolicy::Known* TrailingAckPolicy::Find(PartnerWindow partner) {
  const auto at = std::find_if(known_.begin(), known_.end(),
                               [partner](const Known& k) { return k.partner == partner; });
  return at != known_.end() ? &*at : nullptr;
}

void TrailingAckPolicy::Learn(PartnerWindow partner, Sends sends) {
  if (Known* known = Find(partner)) {
    known->sends = sends;
    return;
  }
  if (known_.size() == kPartnersKept) known_.erase(known_.begin());
  known_.push_back({partner, sends});
}

}  // namespace ruzid::ddesub
