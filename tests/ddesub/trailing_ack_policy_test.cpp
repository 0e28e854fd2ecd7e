// The per-partner decision on the extra acknowledgement after a request,
// with a fake queue and clock: which partners cost a wait, and how long, and
// that one queued before a transaction never reaches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "ddesub/trailing_ack_policy.h"

namespace ruzid::ddesub::test {
namespace {

// A server on Wine's DDEML and one that sends none, each in its own process
// and each on a conversation of its own.
constexpr Partner kSender{ConversationKey{0x1000}, PartnerProcess{0x10}};
constexpr Partner kSilent{ConversationKey{0x2000}, PartnerProcess{0x20}};

struct PartnerOrder {
  bool operator()(const Partner& a, const Partner& b) const {
    return a.conversation != b.conversation ? a.conversation < b.conversation
                                            : a.process < b.process;
  }
};
// When each partner posts its acknowledgement after a request, in ms.
using Delays = std::map<Partner, uint32_t, PartnerOrder>;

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
  // Time that passes between transactions.
  void Pass(uint32_t ms) { nowMs_ += ms; }
  // The partner's conversation ends (its process may exit and its id be
  // given to another).
  void End(const Partner& partner) { ended_.insert(partner); }
  bool StillConnected(const Partner& partner) override { return ended_.count(partner) == 0; }

  void WaitForPosted(uint32_t ms) override {
    const uint64_t until = nowMs_ + ms;
    nowMs_ = !due_.empty() && due_.front() > nowMs_ && due_.front() < until ? due_.front() : until;
  }
  uint64_t NowMs() override { return nowMs_; }

  // Runs one answered request to `partner`, as a client does: what is
  // queued is taken first, then the request is answered and its partner
  // (when it sends) posts its acknowledgement `delays` says after. Returns
  // how long the client waited.
  uint64_t Request(TrailingAckPolicy& policy, const Partner& partner, const Delays& delays) {
    const uint64_t start = nowMs_;
    policy.BeforeTransaction(partner, *this);
    takenForAnswer += QueuedNow() ? 1 : 0;
    const auto at = delays.find(partner);
    if (at != delays.end()) WillPost(at->second);
    policy.AfterAnsweredRequest(partner, *this);
    return nowMs_ - start;
  }

  bool Empty() const { return due_.empty(); }
  bool QueuedNow() const { return !due_.empty() && due_.front() <= nowMs_; }

  // Transactions that met an acknowledgement already queued: each would
  // have taken it for its answer and failed.
  int takenForAnswer = 0;

  int looks = 0;
  int delivered = 0;

 private:
  uint64_t nowMs_ = 1000;
  std::deque<uint64_t> due_;
  std::set<Partner, PartnerOrder> ended_;
};

// The sender's acknowledgement comes 3 ms after the request.
const Delays kDelays = {{kSender, 3}};

TEST(TrailingAckPolicy, WhereNoPartnerSendsOneNothingWaitsOrLooks) {
  TrailingAckPolicy policy(TrailingAckPlatform::kNoPartnerSends);
  FakeQueue queue;
  EXPECT_FALSE(policy.PartnersMaySend());
  for (const Partner& partner : {kSender, kSilent, kSender}) {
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
  // A partner learnt as sending none is not waited for again: its later
  // acknowledgements, should it send any, are left to the look before the
  // next transaction.
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  ASSERT_EQ(queue.Request(policy, kSilent, {}), TrailingAckPolicy::kFirstWaitMs);
  const int looks = queue.looks;
  EXPECT_EQ(queue.Request(policy, kSilent, {{kSilent, 3}}), 0u);
  EXPECT_EQ(queue.looks, looks + 1) << "only the look before the transaction";
}

TEST(TrailingAckPolicy, NoPartnerProcessCostsNothing) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  EXPECT_EQ(queue.Request(policy, Partner{ConversationKey{0x3000}, PartnerProcess{}}, {}), 0u);
  EXPECT_EQ(queue.looks, 0);
}

TEST(TrailingAckPolicy, ManyPartnersAreKeptWithinTheBoundAndRelearnt) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  const auto silent = [](size_t i) {
    return Partner{static_cast<ConversationKey>(0x10000 + i),
                   static_cast<PartnerProcess>(0x10000 + i)};
  };
  for (size_t i = 0; i <= TrailingAckPolicy::kPartnersKept; ++i) {
    ASSERT_EQ(queue.Request(policy, silent(i), {}), TrailingAckPolicy::kFirstWaitMs) << i;
  }
  // The last one is still known; the first was forgotten to make room and
  // is learnt again, at the cost of one first wait.
  EXPECT_EQ(queue.Request(policy, silent(TrailingAckPolicy::kPartnersKept), {}), 0u);
  EXPECT_EQ(queue.Request(policy, silent(0), {}), TrailingAckPolicy::kFirstWaitMs);
}

TEST(TrailingAckPolicy, AFirstAcknowledgementLaterThanTheBoundIsTakenBeforeTheNextTransaction) {
  // A loaded machine: the first one comes at 80 ms, after the first wait.
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  ASSERT_EQ(queue.Request(policy, kSender, {{kSender, 80}}), TrailingAckPolicy::kFirstWaitMs);
  queue.Pass(40);
  ASSERT_TRUE(queue.QueuedNow());
  // The next transaction takes it first and does not wait for it...
  EXPECT_EQ(queue.Request(policy, kSender, {{kSender, 3}}), 3u);
  EXPECT_EQ(queue.takenForAnswer, 0);
  EXPECT_EQ(queue.delivered, 2);
  // ...and the partner is now known to send: its later ones are waited for.
  EXPECT_EQ(queue.Request(policy, kSender, {{kSender, 30}}), 30u);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.takenForAnswer, 0);
}

TEST(TrailingAckPolicy, AnAcknowledgementQueuedForAPartnerKnownToSendNoneIsTakenToo) {
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  ASSERT_EQ(queue.Request(policy, kSilent, {}), TrailingAckPolicy::kFirstWaitMs);
  ASSERT_EQ(queue.Request(policy, kSilent, {{kSilent, 500}}), 0u);
  queue.Pass(600);
  EXPECT_EQ(queue.Request(policy, kSilent, {{kSilent, 4}}), 4u) << "now known to send";
  EXPECT_EQ(queue.takenForAnswer, 0);
}

TEST(TrailingAckPolicy, WhatIsLearntOfAPartnerServesEachOfItsConversations) {
  // DDEML gives each conversation a server window of its own.
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  const Partner silentAgain{ConversationKey{0x2001}, kSilent.process};
  const Partner senderAgain{ConversationKey{0x1001}, kSender.process};
  ASSERT_EQ(queue.Request(policy, kSilent, {}), TrailingAckPolicy::kFirstWaitMs);
  EXPECT_EQ(queue.Request(policy, silentAgain, {}), 0u) << "no second first wait";
  ASSERT_EQ(queue.Request(policy, kSender, {{kSender, 3}}), 3u);
  // A sender's slower acknowledgement on its second conversation is waited
  // for beyond the first bound.
  EXPECT_EQ(queue.Request(policy, senderAgain, {{senderAgain, 70}}), 70u);
  EXPECT_EQ(queue.takenForAnswer, 0);
  EXPECT_TRUE(queue.Empty());
}

// A process id, once every conversation with its process has ended, given
// to a partner of the other kind.
struct ReusedId {
  const char* name;
  uint32_t before;        // when the first partner's acknowledgement comes, 0: none
  uint32_t after;         // the second partner's
  uint64_t expectedWait;  // at the second partner's first request
};

class TrailingAckReusedProcessId : public ::testing::TestWithParam<ReusedId> {};

TEST_P(TrailingAckReusedProcessId, IsLearntAfresh) {
  const ReusedId& c = GetParam();
  TrailingAckPolicy policy(TrailingAckPlatform::kPartnersMaySend);
  FakeQueue queue;
  const Partner first{ConversationKey{0x4000}, PartnerProcess{0x40}};
  const Partner second{ConversationKey{0x4001}, PartnerProcess{0x40}};
  Delays before;
  if (c.before != 0) before[first] = c.before;
  queue.Request(policy, first, before);
  queue.Request(policy, first, before);
  queue.End(first);
  Delays after;
  if (c.after != 0) after[second] = c.after;
  EXPECT_EQ(queue.Request(policy, second, after), c.expectedWait);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.takenForAnswer, 0);
}

INSTANTIATE_TEST_SUITE_P(, TrailingAckReusedProcessId,
                         ::testing::Values(
                             // Not the known sender's long bound: one first wait.
                             ReusedId{"SenderThenSilent", 3, 0, TrailingAckPolicy::kFirstWaitMs},
                             // Not "sends none": its acknowledgement is waited for.
                             ReusedId{"SilentThenSender", 0, 3, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ruzid::ddesub::test
