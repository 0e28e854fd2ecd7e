// The per-partner decision on the extra acknowledgement after a request,
// with a fake queue and clock: which partners cost a wait, and how long.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "ddesub/trailing_ack_policy.h"

namespace ruzid::ddesub::test {
namespace {

constexpr PartnerWindow kSender{0x1000};  // a server on Wine's DDEML
constexpr PartnerWindow kSilent{0x2000};  // a server that sends none

// The client's window: the acknowledgements that partners will post, each
// at a time, and a clock that moves only while the policy waits.
class FakeQueue : public AckQueue {
 public:
  // The partner posts its acknowledgement `delayMs` after the request.
  void WillPost(uint32_t delayMs) { due_.push_back(nowMs_ + delayMs); }

  bool DeliverQueuedAck() override {
    ++looks;
    if (due_.empty() || due_.front() > nowMs_) return false;
    due_.pop_front();
    ++delivered;
    return true;
  }
  void WaitForPosted(uint32_t ms) override {
    const uint64_t until = nowMs_ + ms;
    nowMs_ = !due_.empty() && due_.front() > nowMs_ && due_.front() < until ? due_.front() : until;
  }
  uint64_t NowMs() override { return nowMs_; }

  // Runs one answered request to `partner`; returns how long it waited.
  uint64_t Request(TrailingAckPolicy& policy, PartnerWindow partner,
                   const std::map<PartnerWindow, uint32_t>& delays) {
    const auto at = delays.find(partner);
    if (at != delays.end()) WillPost(at->second);
    const uint64_t start = nowMs_;
    policy.AfterAnsweredRequest(partner, *this);
    return nowMs_ - start;
  }

  bool Empty() const { return due_.empty(); }

  int looks = 0;
  int delivered = 0;

 private:
  uint64_t nowMs_ = 1000;
  std::deque<uint64_t> due_;
};

// The sender's acknowledgement comes 3 ms after the request.
const std::map<PartnerWindow, uint32_t> kDelays = {{kSender, 3}};

TEST(TrailingAckPolicy, WhereNoPartnerSendsOneNothingWaitsOrLooks) {
  TrailingAckPolicy policy(TrailingAckPlatform::kNoPartnerSends);
  FakeQueue queue;
  EXPECT_FALSE(policy.PartnersMaySend());
  for (PartnerWindow partner : {kSender, kSilent, kSender}) {
    EXPECT_EQ(queue.Request(policy, partner, {}), 0u);
  }
  EXPECT_EQ(queue.looks, 0);
}

TEST(TrailingAckPolicy, APartnerThatSendsOneIsWaitedForUntilItComes) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(queue.Request(policy, kSender, kDelays), 3u);
    EXPECT_TRUE(queue.Empty()) << "delivered before the next transaction";
  }
  EXPECT_EQ(queue.delivered, 5);
}

TEST(TrailingAckPolicy, APartnerThatSendsNoneCostsOneBoundedWaitOnce) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  EXPECT_EQ(queue.Request(policy, kSilent, kDelays), TrailingAckPolicy::kFirstWaitMs);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.Request(policy, kSilent, kDelays), 0u);
  EXPECT_EQ(queue.delivered, 0);
}

TEST(TrailingAckPolicy, AlternatingBetweenBothKindsPaysNoBoundAtASwitch) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  uint64_t waited = 0;
  std::vector<uint64_t> waits;
  for (int i = 0; i < 20; ++i) {
    waits.push_back(queue.Request(policy, i % 2 == 0 ? kSender : kSilent, kDelays));
    waited += waits.back();
  }
  // Each sender request waits for its own 3 ms; the silent partner costs
  // the first bound once.
  EXPECT_EQ(waited, 10 * 3 + TrailingAckPolicy::kFirstWaitMs);
  EXPECT_EQ(waits[1], TrailingAckPolicy::kFirstWaitMs);
  for (size_t i = 2; i < waits.size(); ++i) EXPECT_EQ(waits[i], i % 2 == 0 ? 3u : 0u) << i;
  EXPECT_EQ(queue.delivered, 10);
  EXPECT_TRUE(queue.Empty());
}

TEST(TrailingAckPolicy, AnAcknowledgementAlreadyQueuedIsTakenWithoutWaiting) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  EXPECT_EQ(queue.Request(policy, kSender, {{kSender, 0}}), 0u);
  EXPECT_EQ(queue.delivered, 1);
  // And it is now known as a sender: a later, slower one is waited for.
  EXPECT_EQ(queue.Request(policy, kSender, {{kSender, 30}}), 30u);
}

TEST(TrailingAckPolicy, AKnownSenderThatStopsCostsOneBoundThenNoMore) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  ASSERT_EQ(queue.Request(policy, kSender, kDelays), 3u);
  EXPECT_EQ(queue.Request(policy, kSender, {}), TrailingAckPolicy::kKnownSenderWaitMs);
  EXPECT_EQ(queue.Request(policy, kSender, {}), 0u);
}

TEST(TrailingAckPolicy, APartnerThatFirstSendsNoneIsNotWaitedForLater) {
  // A partner learnt as sending none is not asked again: its later
  // acknowledgements, should it send any, are left to the next transaction.
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  ASSERT_EQ(queue.Request(policy, kSilent, {}), TrailingAckPolicy::kFirstWaitMs);
  const int looks = queue.looks;
  EXPECT_EQ(queue.Request(policy, kSilent, {{kSilent, 3}}), 0u);
  EXPECT_EQ(queue.looks, looks) << "not even a look";
}

TEST(TrailingAckPolicy, NoPartnerWindowCostsNothing) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  EXPECT_EQ(queue.Request(policy, PartnerWindow{}, {}), 0u);
  EXPECT_EQ(queue.looks, 0);
}

TEST(TrailingAckPolicy, ManyPartnersAreKeptWithinTheBoundAndRelearnt) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  const auto silent = [](size_t i) { return static_cast<PartnerWindow>(0x10000 + i); };
  for (size_t i = 0; i <= TrailingAckPolicy::kPartnersKept; ++i) {
    ASSERT_EQ(queue.Request(policy, silent(i), {}), TrailingAckPolicy::kFirstWaitMs) << i;
  }
  // The last one is still known; the first was forgotten to make room and
  // is learnt again, at the cost of one first wait.
  EXPECT_EQ(queue.Request(policy, silent(TrailingAckPolicy::kPartnersKept), {}), 0u);
  EXPECT_EQ(queue.Request(policy, silent(0), {}), TrailingAckPolicy::kFirstWaitMs);
}

}  // namespace
}  // namespace ruzid::ddesub::test
