// A form as DDE client, end to end through RUZID: "clnt", "rqst", "poke",
// "xqt ", "recv" and "disc", against a peer server written directly against
// DDEML, with the recording host.
#include <string>

#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::State;

class ClientTest : public BridgeTest {
 protected:
  ClientTest() : peer_("SVC", "Topic") {
    peer_.SetValue("A", "alpha");
    peer_.SetValue("B", "beta");
  }
  BridgeRequest ConnectAB(uint16_t mode = 0) {
    ItemTable items{{201, "A"}, {202, "B"}};
    return Connect("SVC", "Topic", items, mode, 9);
  }
  // One data operation on entries named `names` with buffers of `size`.
  BridgeRequest Data(const char* code, uint32_t handle, ItemTable& items, Buffers& b) {
    BridgeRequest r = HandleRequest(code, handle, static_cast<uint32_t>(items.Size()));
    Ruzid(r, items.Data(), b.All());
    return r;
  }

  PeerServer peer_;
};

TEST_F(ClientTest, OpensAConversationAndRegistersItsItems) {
  ASSERT_TRUE(peer_.Ok());
  const BridgeRequest r = ConnectAB();
  ASSERT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.handle, 1025u);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(peer_.adviseStarts, (std::vector<std::string>{"A", "B"}));
  const auto reg = host_.Requests(21);
  ASSERT_EQ(reg.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(+reg[k].blockIn.hostTarget, 201 + k);
    EXPECT_EQ(+reg[k].blockIn.hostHandle, +context_.hostHandle);
    EXPECT_EQ(reg[k].argPresent, (std::array<bool, 3>{false, false, false}));
  }
  const bridge::ConversationRecord& rec = *State().clientTable[0];
  EXPECT_EQ(rec.Kind(), bridge::Side::kClient);
  EXPECT_NE(rec.Client().hConv, ddesub::kNoConversation);
  EXPECT_EQ(+rec.userValue, 9);
  EXPECT_EQ(rec.Client().items[1].eventTarget, 202u);
  EXPECT_EQ(rec.Client().items[1].eventObject, RecordingHost::DefaultObjectFor(202));
  EXPECT_TRUE(host_.Registrations().size() == 1) << "clients register no change notifications";
}

TEST_F(ClientTest, LinkModesOtherThanZeroStartNoAdviseLinks) {
  for (uint16_t mode : {1, 2}) {
    ASSERT_EQ(ConnectAB(mode).returnCode, 0);
    EXPECT_TRUE(peer_.adviseStarts.empty()) << mode;
    EXPECT_EQ(Simple("disc", 1025), 0);
  }
}

TEST_F(ClientTest, ItemRegistrationStopsAtABlankEntry) {
  ItemTable items{{1, "A"}, {2, ""}, {3, "B"}, {4, "C"}};
  const BridgeRequest r = Connect("SVC", "Topic", items);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 1u);
  EXPECT_EQ(peer_.adviseStarts.size(), 1u);
}

TEST_F(ClientTest, HostRefusingAnItemGoesOnWithTheRest) {
  host_.SetStatus(21, 201, 3);
  const BridgeRequest r = ConnectAB();
  EXPECT_EQ(+r.returnCode, RUZID_HOST_REFUSED_ITEM);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(State().clientTable[0]->Client().items[0].eventObject, 0u);
  EXPECT_EQ(State().clientTable[0]->Client().items[1].eventObject,
            RecordingHost::DefaultObjectFor(202));
}

TEST_F(ClientTest, NoServerLeavesTheEntryFree) {
  ItemTable items{{1, "A"}};
  BridgeRequest r = Connect("NOBODY", "Topic", items);
  // The code is a sum, the bridge's base plus the reason reported by DDESUB, so callers can tell
  // the causes apart.
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_CONVERSATION});
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().clientTable[0], nullptr);
  EXPECT_EQ(SlotsInUse(), 0);
  // A failed open must not use up a table entry, so the next one still gets the first handle.
  r = ConnectAB();
  EXPECT_EQ(+r.handle, 1025u);
}

TEST_F(ClientTest, OpeningChecksItsParameters) {
  const unsigned long inits = ddeml_call_count("DdeInitializeA");
  // The request announces one item, but no item table is passed with it.
  BridgeRequest r = OpenRequest("clnt", "SVC", "Topic", 0, 1);
  r.handle = 77;
  Ruzid(r);
  EXPECT_EQ(+r.returnCode, RUZID_MISSING_PARAMETER);
  EXPECT_EQ(State().clientTable[0], nullptr);

  // Bare records with no conversation behind them are enough to fill the table, because only
  // occupancy is checked. The call count taken at the top covers both refusals.
  for (auto& e : State().clientTable) e = bridge::AllocateRecord(bridge::Side::kClient, 0);
  r = ConnectAB();
  EXPECT_EQ(+r.returnCode, RUZID_NO_FREE_CLIENT);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), inits) << "no DDE call";
}

TEST_F(ClientTest, RecordAllocationFailureFailsCleanly) {
  const unsigned long inits = ddeml_call_count("DdeInitializeA");
  // Only the first allocation fails, so the second ConnectAB at the end of the test can succeed.
  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  BridgeRequest r = ConnectAB();
  // Running out of memory is reported with the same code as a full table. The record is allocated
  // before DDEML is started, so there is nothing in DDE to undo.
  EXPECT_EQ(+r.returnCode, RUZID_NO_FREE_CLIENT);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().clientTable[0], nullptr);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), inits);
  EXPECT_EQ(+ConnectAB().returnCode, 0);
}

TEST_F(ClientTest, HugeCountAsksForNoMoreThanTheItemCountCanName) {
  ItemTable items{{1, "A"}};
  BridgeRequest r = OpenRequest("clnt", "SVC", "Topic", 0, 0x10001);
  Ruzid(r, items.Data());
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 1u) << "the low 16 bits: one item";
  EXPECT_EQ(State().clientTable[0]->Client().items.size(), 1u);
}

TEST_F(ClientTest, MissingNameHandleGivesTheSlotBack) {
  // The service handle fails, so Initialize connects to any service (the
  // peer answers the wild connect) and reports no failure itself.
  ddeml_fail_next("DdeCreateStringHandleA", 1, 0);
  const BridgeRequest r = ConnectAB();
  // Nothing is added to the base code here, because Initialize itself reported success. The slot
  // it took must still be released, or repeated failures would use up the slots.
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(State().clientTable[0], nullptr);
}

TEST_F(ClientTest, EleventhConversationFailsAndFreesNothing) {
  ItemTable none;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(+Connect("SVC", "Topic", none).returnCode, 0) << i;
  const unsigned long freed = ddeml_call_count("DdeFreeStringHandle");
  const BridgeRequest r = Connect("SVC", "Topic", none);
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_SLOT});
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().clientTable[10], nullptr);
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), freed) << "Initialize made nothing to free";
  EXPECT_EQ(SlotsInUse(), 10);
  // The other conversations are unharmed.
  ItemTable items{{8, "A"}};
  Buffers b({8});
  BridgeRequest rq = HandleRequest("rqst", 1034, 0);
  Ruzid(rq, items.Data(), b.All());
  EXPECT_EQ(+rq.returnCode, 0);
}

TEST_F(ClientTest, RequestDeliversTheServersValues) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  ItemTable items{{8, "B"}, {3, "A"}};
  Buffers b({8, 8});
  const BridgeRequest r = Data("rqst", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(b.Str(0), "beta    ");
  EXPECT_EQ(+items[0].itemValue, 4u);
  EXPECT_EQ(b.Str(1), "alp#####");
  EXPECT_EQ(+items[1].itemValue, 3u);
  EXPECT_EQ(peer_.requests, (std::vector<std::string>{"B", "A"}));
}

TEST_F(ClientTest, RequestWithoutAReplyDeliversNothing) {
  ItemTable reg{{1, "A"}, {2, "Q"}};
  ASSERT_EQ(+Connect("SVC", "Topic", reg).returnCode, 0);
  ItemTable items{{8, "Q"}};
  Buffers b({8});
  const BridgeRequest r = Data("rqst", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 1u);
  EXPECT_EQ(+items[0].itemValue, 0u);
  EXPECT_EQ(b.Str(0), "########");
}

TEST_F(ClientTest, PokeSendsTextWithoutTrailingSpaces) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  ItemTable items{{5, "A"}, {0, "B"}};
  Buffers b({5, 1});
  b.Set(0, "12   ");
  const BridgeRequest r = Data("POKE", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 2u);
  ASSERT_EQ(peer_.pokes.size(), 2u);
  EXPECT_EQ(peer_.pokes[0], std::make_pair(std::string("A"), std::string("12\0", 3)));
  EXPECT_EQ(peer_.pokes[1], std::make_pair(std::string("B"), std::string("\0", 1)));
  EXPECT_EQ(+items[0].itemValue, 5u) << "itemValue is not changed";
}

TEST_F(ClientTest, ExecuteSendsEachEntryAsACommand) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  ItemTable items{{9, "A"}};
  Buffers b({9});
  b.Set(0, "[run(1)] ");
  const BridgeRequest r = Data("xqt ", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(peer_.executes, (std::vector<std::string>{std::string("[run(1)]\0", 9)}));
  EXPECT_TRUE(peer_.pokes.empty());
}

TEST_F(ClientTest, ConversationWithoutItems) {
  ItemTable none;
  const BridgeRequest open = Connect("SVC", "Topic", none);
  ASSERT_EQ(+open.returnCode, 0);
  EXPECT_EQ(+open.count, 0u);
  ItemTable items{{8, "A"}};
  Buffers b({8});
  for (const char* code : {"rqst", "recv"}) {
    const BridgeRequest r = Data(code, 1025, items, b);
    EXPECT_EQ(+r.returnCode, 0) << code;
    EXPECT_EQ(+r.count, 0u) << code;
  }
  EXPECT_EQ(b.Str(0), "########");

  Buffers command({6});
  command.Set(0, "[cmd] ");
  items[0].itemValue = 6;
  BridgeRequest x = HandleRequest("xqt ", 1025, 4);
  Ruzid(x, items.Data(), command.All());
  EXPECT_EQ(+x.returnCode, 0);
  EXPECT_EQ(+x.count, 4u) << "not changed without items";
  EXPECT_EQ(peer_.executes, (std::vector<std::string>{std::string("[cmd]\0", 6)}));

  BridgeRequest missing = HandleRequest("xqt ", 1025, 1);
  Ruzid(missing, items.Data());
  EXPECT_EQ(+missing.returnCode, RUZID_MISSING_PARAMETER);
  BridgeRequest noTable = HandleRequest("poke", 1025, 1);
  Ruzid(noTable, nullptr, command.All());
  EXPECT_EQ(+noTable.returnCode, RUZID_MISSING_PARAMETER);
  EXPECT_EQ(peer_.executes.size(), 1u);
  EXPECT_TRUE(peer_.pokes.empty());
}

TEST_F(ClientTest, ReceiveHandsOutTheLastAdvisedValue) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  ItemTable items{{8, "A"}};
  Buffers b({8});
  BridgeRequest r = Data("recv", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+items[0].itemValue, 0u);
  EXPECT_EQ(b.Str(0), "########") << "no advise yet";

  peer_.Advise("A", "abc");
  Pump();
  for (int twice = 0; twice < 2; ++twice) {
    items[0].itemValue = 8;
    r = Data("recv", 1025, items, b);
    EXPECT_EQ(+r.returnCode, 0);
    EXPECT_EQ(+r.count, 1u);
    EXPECT_EQ(+items[0].itemValue, 4u);
    EXPECT_EQ(b.Str(0), std::string("abc\0    ", 8));
  }
}

TEST_F(ClientTest, DataOperationsCheckHandleAndKind) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  // A server record planted in client entry 3 gives handle 1028 an entry that is in use but of the
  // wrong kind.
  State().clientTable[3] = bridge::AllocateRecord(bridge::Side::kServer, 0);
  ItemTable items{{8, "A"}};
  Buffers b({8});
  for (const char* code : {"recv", "rqst", "poke", "xqt "}) {
    // 1026 is in range but its entry is empty, while 2049 lies outside the client range. The sum
    // 65536 + 1025 passes because only the low 16 bits count.
    EXPECT_EQ(Data(code, 1026, items, b).returnCode, RUZID_BAD_HANDLE) << code;
    EXPECT_EQ(Data(code, 2049, items, b).returnCode, RUZID_BAD_HANDLE) << code;
    EXPECT_EQ(Data(code, 1028, items, b).returnCode, RUZID_WRONG_KIND) << code;
    EXPECT_EQ(Data(code, 65536 + 1025, items, b).returnCode, 0) << code;
  }
  EXPECT_EQ(Simple("disc", 1028), RUZID_WRONG_KIND);
  State().clientTable[3].Reset();
}

TEST_F(ClientTest, DisconnectClosesOnceAndReleasesEverything) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  peer_.Advise("A", "abc");
  Pump();
  const unsigned long freed = ddeml_call_count("DdeFreeStringHandle");
  EXPECT_EQ(Simple("disc", 1025), 0);
  Pump();
  EXPECT_EQ(State().clientTable[0], nullptr);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_GE(peer_.disconnects, 1);
  EXPECT_GE(ddeml_call_count("DdeFreeStringHandle") - freed, 4u) << "two items, topic, service";
  EXPECT_EQ(Simple("disc", 1025), RUZID_BAD_HANDLE);
  // The entry is taken again by the next conversation, with the same handle.
  EXPECT_EQ(+ConnectAB().handle, 1025u);
}

TEST_F(ClientTest, HostClosingTheConversationDuringItemRegistrationEndsIt) {
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction == 21 && State().clientTable[0] != nullptr) {
      BridgeRequest d = HandleRequest("disc", 1025);
      RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(+d.returnCode, 0);
    }
  };
  const BridgeRequest r = ConnectAB();
  EXPECT_EQ(+r.returnCode, RUZID_BAD_HANDLE)
      << "the conversation was closed before the open returned";
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().clientTable[0], nullptr);
  EXPECT_EQ(host_.Requests(21).size(), 1u) << "item B is not registered";
  EXPECT_EQ(SlotsInUse(), 0);
}

// An advise that arrives while "rqst" waits posts an event, and a host that
// answers it with its own "recv" must not redirect the outer request's
// remaining entries into the inner call's buffers.
TEST_F(ClientTest, NestedCallDoesNotTakeOverTheOuterBuffers) {
  ASSERT_EQ(+ConnectAB().returnCode, 0);
  std::string inner;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 1008) return;
    ItemTable items{{2, "B"}};
    Buffers b({2});
    BridgeRequest d = HandleRequest("recv", 1025, 1);
    Ruzid(d, items.Data(), b.All());
    inner = b.Str(0);
  };
  peer_.Advise("B", "xyz");  // queued: delivered inside the first request
  ItemTable items{{8, "A"}, {8, "B"}};
  Buffers b({8, 8});
  const BridgeRequest r = Data("rqst", 1025, items, b);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(inner, "xy") << "the nested recv ran";
  EXPECT_EQ(b.Str(0), "alpha   ");
  EXPECT_EQ(b.Str(1), "xyz     ");
}

}  // namespace
}  // namespace ruzid::test
