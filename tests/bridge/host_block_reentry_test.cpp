// A host that answers a request and then, still inside Tessel2, runs form
// code that calls RUZID with tracing on: the nested call's host requests
// (its trace lines) must not change what the outer call reads back from the
// host: the object an item is bound to, whether the host refused it, whether
// the form took a poke or an execute.
#include <optional>
#include <string>

#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kTarget = 77;

class HostBlockReentry : public BridgeTest {
 protected:
  // Tracing at level 2: every RUZID call writes its request line.
  HostBlockReentry() { setenv("GXDDESW", "2", 1); }

  // Once the host has answered the first request numbered `request`, it runs
  // "resm" (a traced call) before Tessel2 returns.
  void TracedCallAfterAnswering(uint16_t request) {
    host_.onTessel2 = [this, request, done = false](HostCallBlock* block, void*, void*,
                                                    void*) mutable {
      if (done || block->hostFunction != request) return;
      done = true;
      BridgeRequest nested = HandleRequest("resm");
      Ruzid(nested);
      ++nestedRuns_;
    };
  }

  // The eventObject of the first form event of `eventType` the host saw.
  std::optional<uint32_t> EventObjectOf(uint16_t eventType) const {
    for (const PostedEvent& e : host_.PostedEvents()) {
      if (e.eventType == eventType) return e.eventObject;
    }
    return std::nullopt;
  }

  int nestedRuns_ = 0;
};

// The host's answer to the trace lines of the nested call: 0 takes them, 1
// refuses them. Neither may become the outer request 21's answer.
class BindingReentry : public HostBlockReentry, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(BindingReentry, ServerItemKeepsTheObjectTheHostAnswered) {
  host_.SetStatus(7005, GetParam());
  TracedCallAfterAnswering(21);
  ItemTable items{{kTarget, "X"}};
  const BridgeRequest r = Serve("SVC", "Topic", items);
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_EQ(+r.returnCode, 0) << "the nested trace line's status was read as request 21's";
  host_.onTessel2 = nullptr;

  PeerClient client;
  ASSERT_TRUE(client.Connect("SVC", "Topic"));
  EXPECT_TRUE(client.Poke("X", "v"));
  EXPECT_EQ(EventObjectOf(RUZID_EVENT_POKE), RecordingHost::DefaultObjectFor(kTarget));
}

TEST_P(BindingReentry, ClientItemKeepsTheObjectTheHostAnswered) {
  PeerServer peer("Peer", "Topic");
  peer.SetValue("A", "a");
  host_.SetStatus(7005, GetParam());
  TracedCallAfterAnswering(21);
  ItemTable items{{kTarget, "A"}};
  const BridgeRequest r = Connect("Peer", "Topic", items);
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_EQ(+r.returnCode, 0);
  host_.onTessel2 = nullptr;

  peer.Advise("A", "fresh");
  Pump();
  EXPECT_EQ(EventObjectOf(RUZID_EVENT_ADVISE_DATA), RecordingHost::DefaultObjectFor(kTarget));
}

INSTANTIATE_TEST_SUITE_P(TraceAnswers, BindingReentry, ::testing::Values(uint16_t{0}, uint16_t{1}),
                         [](const auto& testCase) {
                           return testCase.param == 0 ? "TraceTaken" : "TraceRefused";
                         });

// A poke or an execute is acknowledged exactly when the form took its event
// (request 1008 answered with status 0), whatever the host answered to the
// trace lines of a call it made from inside the event.
struct ReplyCase {
  const char* name;
  bool execute;
  uint16_t eventStatus;  // the host's answer to 1008
  uint16_t traceStatus;  // its answer to the nested call's 7005
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyReentry : public HostBlockReentry, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyReentry, ReplyFollowsTheEventsOwnAnswer) {
  const ReplyCase& c = GetParam();
  ItemTable items{{kTarget, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", items).returnCode, 0);
  PeerClient client;
  ASSERT_TRUE(client.Connect("SVC", "Topic"));
  host_.SetStatus(1008, c.eventStatus);
  host_.SetStatus(7005, c.traceStatus);
  TracedCallAfterAnswering(1008);

  const bool acknowledged = c.execute ? client.Execute(std::string("run") + '\0')
                                      : client.Poke("X", std::string("v") + '\0');
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_EQ(acknowledged, c.eventStatus == 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyReentry,
                         ::testing::Values(ReplyCase{"RefusedPokeTracedTaken", false, 1, 0},
                                           ReplyCase{"TakenPokeTracedRefused", false, 0, 1},
                                           ReplyCase{"RefusedExecuteTracedTaken", true, 1, 0},
                                           ReplyCase{"TakenExecuteTracedRefused", true, 0, 1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace ruzid::test
