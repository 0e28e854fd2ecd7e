// A client slot on a platform whose conversation lists hold nothing (the
// engine's stubs, as Wine 8 has them): DDESUB connects with DdeConnect and
// keeps a list of one of its own, which every list function uses.
#include <memory>
#include <ostream>
#include <string>

#include "ddesub/conversation_list.h"
#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/test_handler.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

// Slot 1 is a client of the first peer's service "PSVC", topic "T"; a second
// peer serves the same service once `second` is registered.
class OwnListTest : public DdeSubTest {
 protected:
  void SetUp() override {
    DdeSubTest::SetUp();
    ddeml_stub_conversation_lists(1);
    first_ = std::make_unique<PeerApp>();
    first_->Register("PSVC");
    first_->Serve("Item", "one");
    request_ = NewRequest();
    ASSERT_EQ(OpenClient(*request_, "PSVC", "T", handler_.Ref()), 1);
  }
  void TearDown() override {
    second_.reset();
    first_.reset();
    DdeSubTest::TearDown();
  }

  // The slot's conversations as QueryNextServer gives them, from the start.
  std::vector<uint32_t> Walk() {
    std::vector<uint32_t> seen;
    request_->slotNumber = 1;
    request_->hConv = 0;
    for (int i = 0; i < 4; ++i) {
      Call(*request_, DDESUB_QUERY_NEXT_SERVER);
      if (request_->hConv == 0) break;
      seen.push_back(+request_->hConv);
    }
    return seen;
  }

  // Asks the slot's first conversation for "Item"; the text answered.
  std::string RequestItem() {
    request_->slotNumber = 1;
    request_->hConv = Slot(1).conversation;
    request_->hszClientItem = ToField(first_->Hsz("Item"));
    Call(*request_, DDESUB_REQUEST);
    return std::string(reinterpret_cast<const char*>(request_->data),
                       ddesub_data_length(request_.get()));
  }

  static uint32_t ToField(HSZ h) { return ddepeer::HandleNumber(h); }

  TestHandler handler_{0};
  std::unique_ptr<PeerApp> first_;
  std::unique_ptr<PeerApp> second_;
  std::unique_ptr<DdeSubRequest> request_;
};

TEST_F(OwnListTest, InitializeConnectsOnceAndKeepsTheConversationAsAListOfOne) {
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kOwnList);
  EXPECT_NE(Slot(1).conversation, 0u);
  EXPECT_EQ(+request_->hConvList, Slot(1).conversation);
  EXPECT_EQ(ddeml_call_count("DdeConnectList"), 1u);
  EXPECT_EQ(ddeml_call_count("DdeConnect"), 1u);
  EXPECT_EQ(first_->OfType(XTYP_CONNECT_CONFIRM).size(), 1u);
  EXPECT_EQ(RequestItem(), "one") << "the conversation reaches the server";
}

TEST_F(OwnListTest, QueryNextServerGivesTheConversationThenZero) {
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{Slot(1).conversation}));
  EXPECT_EQ(+request_->hConv, 0u);
}

TEST_F(OwnListTest, AdviseStartAndStopRunOnTheOneConversation) {
  const unsigned long transactions = ddeml_call_count("DdeClientTransaction");
  request_->role = DDESUB_ROLE_CLIENT;
  SetName(request_->clientItem, "Item");
  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeClientTransaction"), transactions + 1);
  ASSERT_EQ(first_->OfType(XTYP_ADVSTART).size(), 1u);
  first_->Serve("Item", "two");
  DdePostAdvise(first_->Inst(), first_->Hsz("T"), first_->Hsz("Item"));
  ddeml_pump();
  EXPECT_EQ(handler_.OfType(XTYP_ADVDATA).size(), 1u);
  ASSERT_EQ(Call(*request_, DDESUB_ADVISE_STOP), DDESUB_RC_OK);
  EXPECT_EQ(first_->OfType(XTYP_ADVSTOP).size(), 1u);
}

TEST_F(OwnListTest, EndingTheConversationEmptiesTheList) {
  // Each way the conversation can end: function 18, function 19 on it, and
  // the server ending it.
  enum class Way { kDisconnectSlot, kDisconnect, kServer };
  for (const Way way : {Way::kDisconnectSlot, Way::kDisconnect, Way::kServer}) {
    SCOPED_TRACE(static_cast<int>(way));
    request_->connectSlotNumber = 1;
    ASSERT_EQ(Call(*request_, DDESUB_CONNECT_LIST), DDESUB_RC_OK);
    ASSERT_NE(Slot(1).conversation, 0u);
    ddeml_pump();
    // The side that did not end the conversation hears of it, once.
    const auto heard = [&] {
      return first_->OfType(XTYP_DISCONNECT).size() + handler_.OfType(XTYP_DISCONNECT).size();
    };
    const size_t ended = heard();
    switch (way) {
      case Way::kDisconnectSlot:
        request_->slotNumber = 1;
        Call(*request_, DDESUB_DISCONNECT_SLOT);
        break;
      case Way::kDisconnect:
        request_->hConv = Slot(1).conversation;
        Call(*request_, DDESUB_DISCONNECT);
        break;
      case Way::kServer:
        DdeDisconnect(first_->OfType(XTYP_CONNECT_CONFIRM).back().conv);
        break;
    }
    ddeml_pump();
    EXPECT_EQ(heard(), ended + 1) << "ended once";
    EXPECT_EQ(Slot(1).conversation, 0u);
    EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kOwnList);
    EXPECT_TRUE(Walk().empty());

    // Nothing is left to end, and an advise start runs no transaction.
    const unsigned long disconnects = ddeml_call_count("DdeDisconnect");
    const unsigned long transactions = ddeml_call_count("DdeClientTransaction");
    request_->slotNumber = 1;
    EXPECT_EQ(Call(*request_, DDESUB_DISCONNECT_SLOT), DDESUB_RC_OK);
    request_->role = DDESUB_ROLE_CLIENT;
    SetName(request_->clientItem, "Item");
    EXPECT_EQ(Call(*request_, DDESUB_ADVISE_START), DDESUB_RC_OK);
    EXPECT_EQ(ddeml_call_count("DdeDisconnect"), disconnects);
    EXPECT_EQ(ddeml_call_count("DdeClientTransaction"), transactions);
  }
}

TEST_F(OwnListTest, ConnectListEndsTheOldConversationBeforeConnectingAgain) {
  second_ = std::make_unique<PeerApp>();
  second_->Register("PSVC");
  const uint32_t old = Slot(1).conversation;
  request_->connectSlotNumber = 1;
  ASSERT_EQ(Call(*request_, DDESUB_CONNECT_LIST), DDESUB_RC_OK);
  ddeml_pump();
  // The first server answers first again: it had one conversation ended
  // and has one new one; nobody holds two.
  EXPECT_EQ(first_->OfType(XTYP_CONNECT_CONFIRM).size(), 2u);
  EXPECT_EQ(first_->OfType(XTYP_DISCONNECT).size(), 1u);
  EXPECT_NE(+request_->hConvList, 0u);
  EXPECT_NE(+request_->hConvList, old);
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{+request_->hConvList}));
  EXPECT_EQ(RequestItem(), "one");
}

TEST_F(OwnListTest, NoServerGivesNoListAndTheConnectError) {
  first_->Unregister("PSVC");
  auto other = NewRequest();
  EXPECT_EQ(OpenClient(*other, "PSVC", "T"), 0);
  EXPECT_EQ(+other->returnCode, DDESUB_RC_NO_CONVERSATION);
  EXPECT_EQ(+other->hConvList, 0u);
  EXPECT_EQ(+other->ddeError, DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(State().instanceCount, 1) << "the slot was given back";

  request_->connectSlotNumber = 1;
  EXPECT_EQ(Call(*request_, DDESUB_CONNECT_LIST), DDESUB_RC_OK);
  EXPECT_EQ(+request_->hConvList, 0u);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(OwnListTest, AnotherSlotsConversationEndingLeavesTheListAsItIs) {
  auto other = NewRequest();
  ASSERT_EQ(OpenClient(*other, "PSVC", "T"), 2);
  ASSERT_NE(Slot(2).conversation, Slot(1).conversation);
  other->hConv = Slot(2).conversation;
  Call(*other, DDESUB_DISCONNECT);
  ddeml_pump();
  EXPECT_EQ(Slot(2).conversation, 0u);
  EXPECT_NE(Slot(1).conversation, 0u);
  EXPECT_EQ(RequestItem(), "one");
}

// With the platform's lists in place the slot holds DDEML's list as before.
TEST_F(DdeSubTest, WhereListsHoldConversationsNoSingleConnectIsMade) {
  PeerApp peer;
  peer.Register("PSVC");
  auto request = NewRequest();
  ASSERT_EQ(OpenClient(*request, "PSVC", "T"), 1);
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kDdemlList);
  EXPECT_EQ(ddeml_call_count("DdeConnect"), 0u);
  EXPECT_EQ(ddeml_call_count("DdeDisconnectList"), 0u);
  request->slotNumber = 1;
  Call(*request, DDESUB_DISCONNECT_SLOT);
  EXPECT_EQ(ddeml_call_count("DdeDisconnectList"), 1u);
}

// A list whose first query fails, asked again, tells nothing of its
// conversations: it is not taken for an empty one, so the open fails with
// the query's error and ends the list, one conversation at a time when
// DdeDisconnectList fails too. The partner hears of every conversation it
// was given.
struct UnreadableListCase {
  std::string name;
  unsigned queryFailures;
  unsigned disconnectListFailures;
};

void PrintTo(const UnreadableListCase& c, std::ostream* os) {
  *os << c.name;
}

class UnreadableList : public DdeSubTest,
                       public ::testing::WithParamInterface<UnreadableListCase> {};

TEST_P(UnreadableList, FailsTheOpenAndEndsEveryConversationOfIt) {
  const UnreadableListCase& c = GetParam();
  PeerApp peer;
  peer.Register("PSVC");
  ddeml_fail_next("DdeQueryNextServer", c.queryFailures, DMLERR_MEMORY_ERROR);
  ddeml_fail_next("DdeDisconnectList", c.disconnectListFailures, DMLERR_SYS_ERROR);
  auto request = NewRequest();
  EXPECT_EQ(OpenClient(*request, "PSVC", "T"), 0);
  EXPECT_EQ(+request->returnCode, DDESUB_RC_NO_CONVERSATION);
  EXPECT_EQ(+request->ddeError, DMLERR_MEMORY_ERROR) << "the query's error";
  EXPECT_EQ(+request->hConvList, 0u);
  EXPECT_EQ(State().instanceCount, 0);
  ddeml_pump();
  ASSERT_FALSE(peer.OfType(XTYP_CONNECT_CONFIRM).empty());
  EXPECT_EQ(peer.OfType(XTYP_DISCONNECT).size(), peer.OfType(XTYP_CONNECT_CONFIRM).size())
      << "no conversation of the list outlives the open";
}

INSTANTIATE_TEST_SUITE_P(Failures, UnreadableList,
                         ::testing::Values(UnreadableListCase{"QueryOnly", 2, 0},
                                           UnreadableListCase{"DisconnectListToo", 2, 1},
                                           UnreadableListCase{"WalkToo", 3, 1}),
                         [](const auto& testCase) { return testCase.param.name; });

// A first query that fails once is answered when asked again: the list is
// DDEML's, and ending the slot's conversations ends it.
TEST_F(DdeSubTest, AListWhoseFirstQueryFailsOnceIsKept) {
  PeerApp peer;
  peer.Register("PSVC");
  ddeml_fail_next("DdeQueryNextServer", 1, DMLERR_MEMORY_ERROR);
  auto request = NewRequest();
  ASSERT_EQ(OpenClient(*request, "PSVC", "T"), 1);
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kDdemlList);
  EXPECT_EQ(ddeml_call_count("DdeConnect"), 0u) << "not taken for a platform without lists";
  ASSERT_EQ(peer.OfType(XTYP_CONNECT_CONFIRM).size(), 1u);
  request->slotNumber = 1;
  Call(*request, DDESUB_DISCONNECT_SLOT);
  EXPECT_EQ(peer.OfType(XTYP_DISCONNECT).size(), 1u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
