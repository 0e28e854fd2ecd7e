// The callback entries: presets, the event types answered here, forwarding
// to the slot's handler and the answer given back to DDEML.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/test_handler.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

HSZ H(uint32_t v) {
  return ddepeer::HandleFromNumber<HSZ>(v);
}
HCONV C(uint32_t v) {
  return ddepeer::HandleFromNumber<HCONV>(v);
}
HDDEDATA D(uint32_t v) {
  return ddepeer::HandleFromNumber<HDDEDATA>(v);
}
uint32_t V(HDDEDATA h) {
  return ddepeer::HandleNumber(h);
}

class CallbackTest : public DdeSubTest {
 protected:
  // Takes a slot of role 3 (no names) with `handler`; returns its number.
  uint8_t TakeSlot(uint32_t handler) {
    request_->role = 3;
    request_->eventHandler = handler;
    EXPECT_EQ(Call(*request_, DDESUB_INITIALIZE), DDESUB_RC_OK);
    return request_->slotNumber;
  }

  std::unique_ptr<DdeSubRequest> request_ = NewRequest();
  TestHandler handler_{0};
  TestHandler other_{1};
};

TEST_F(CallbackTest, EveryEventIsForwardedOnceWithItsEightValuesAndThePresets) {
  TakeSlot(handler_.Ref());
  State().serviceRegistered = 1;
  State().replyResult = 99;
  const std::vector<UINT> types = {XTYP_ADVDATA,    XTYP_POKE,     XTYP_EXECUTE, XTYP_DISCONNECT,
                                   XTYP_UNREGISTER, XTYP_ADVSTART, 0x1234};
  for (UINT type : types) {
    DDECB01(type, 7, C(0x1111), H(0x2222), H(0x3333), D(0x4444), 0x5555, 0x6666);
  }
  ASSERT_EQ(handler_.Events().size(), types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    const ForwardedEvent& e = handler_.Events()[i];
    EXPECT_EQ(e.uType, types[i]);
    EXPECT_EQ(e.uFmt, 7u);
    EXPECT_EQ(e.hconv, 0x1111u);
    EXPECT_EQ(e.hsz1, 0x2222u);
    EXPECT_EQ(e.hsz2, 0x3333u);
    EXPECT_EQ(e.hdata, 0x4444u);
    EXPECT_EQ(e.dwData1, 0x5555u);
    EXPECT_EQ(e.dwData2, 0x6666u);
    EXPECT_EQ(e.replyResultIn, 0);
    EXPECT_EQ(e.serviceRegistered, 0);
  }
}

struct ReplyCase {
  const char* what;
  UINT type;
  bool setHandle;     // the handler sets replyHandle to 0xABC
  uint32_t expected;  // what the entry returns to DDEML
  int32_t moduleResult;
};

TEST_F(CallbackTest, AnswerRules) {
  constexpr int32_t kTenDigits = -1234567890;
  const std::vector<ReplyCase> cases = {
      {"request returns the handle", XTYP_REQUEST, true, 0xABC, -234567890},
      {"advise request returns the handle", XTYP_ADVREQ, true, 0xABC, -234567890},
      {"request without a handle returns 0, not the last one", XTYP_REQUEST, false, 0, -234567890},
      {"wild connect returns the handle", XTYP_WILDCONNECT, true, 0xABC, -234567890},
      {"wild connect without a handle returns 0, not the last one", XTYP_WILDCONNECT, false, 0,
       -234567890},
      {"poke returns the result", XTYP_POKE, true, static_cast<uint32_t>(kTenDigits), 55},
      {"advise data returns the result", XTYP_ADVDATA, false, static_cast<uint32_t>(kTenDigits),
       55},
  };
  TakeSlot(handler_.Ref());
  handler_.React([](const ForwardedEvent& e, uint32_t& replyHandle, int32_t& replyResult) {
    if (e.hdata == 1) replyHandle = 0xABC;
    replyResult = kTenDigits;
    return 55;
  });
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    State().replyHandle = 0x999;  // left from an earlier event
    const HDDEDATA answer =
        DDECB01(c.type, CF_TEXT, C(1), H(2), H(3), D(c.setHandle ? 1 : 0), 0, 0);
    EXPECT_EQ(V(answer), c.expected);
    EXPECT_EQ(State().moduleResult, c.moduleResult);
  }
}

TEST_F(CallbackTest, RequestResultKeepsItsSignAndRemainder) {
  TakeSlot(handler_.Ref());
  for (int32_t value : {-1234567890, 1234567890, 999999999, -5, 2000000001}) {
    SCOPED_TRACE(value);
    handler_.React([value](const ForwardedEvent&, uint32_t&, int32_t& replyResult) {
      replyResult = value;
      return 0;
    });
    DDECB01(XTYP_ADVREQ, CF_TEXT, C(1), H(2), H(3), nullptr, 0, 0);
    EXPECT_EQ(State().moduleResult, value % 1000000000);
    auto later = NewRequest();
    later->functionCode = DDESUB_GET_DATA;
    EXPECT_EQ(DDESUB(later.get()), value % 1000000000) << "DDESUB returns the last result";
  }
}

TEST_F(CallbackTest, HandlerReferencesNameOneHandlerEach) {
  EXPECT_EQ(ddesub_handler_ref(nullptr), 0u);
  const uint32_t first = handler_.Ref();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(handler_.Ref(), first) << "the same handler, the same reference";
  EXPECT_NE(other_.Ref(), first);
  // Each reference reaches its own handler.
  TakeSlot(first);
  TakeSlot(other_.Ref());
  DDECB02(XTYP_ADVDATA, CF_TEXT, C(1), H(2), H(3), D(4), 0, 0);
  EXPECT_EQ(handler_.Events().size(), 0u);
  EXPECT_EQ(other_.Events().size(), 1u);
}

// A program may call DDESUB itself and have its slots' callbacks called in
// any order: with all ten slots in use, each entry forwards to its own
// slot's handler and to no other.
TEST_F(CallbackTest, EachOfTheTenEntriesForwardsItsOwnSlotsEvents) {
  static constexpr PFNCALLBACK kEntries[] = {&DDECB01, &DDECB02, &DDECB03, &DDECB04, &DDECB05,
                                             &DDECB06, &DDECB07, &DDECB08, &DDECB09, &DDECB10};
  for (uint8_t n = 1; n <= kSlotCount; ++n) ASSERT_EQ(TakeSlot(0), n);
  size_t seen = 0;
  for (int owner = kSlotCount - 1; owner >= 0; --owner) {
    SCOPED_TRACE(owner + 1);
    for (int i = 0; i < kSlotCount; ++i) {
      State().slots[i].eventHandler = i == owner ? handler_.Ref() : 0;
    }
    // Every entry is called, the owner's in the middle: only its own event
    // reaches the handler, carrying the entry's number.
    for (int i = 0; i < kSlotCount; ++i) {
      kEntries[i](XTYP_ADVDATA, CF_TEXT, C(1), H(2), H(3), D(static_cast<uint32_t>(i + 1)), 0, 0);
    }
    ASSERT_EQ(handler_.Events().size(), ++seen);
    EXPECT_EQ(handler_.Events().back().hdata, static_cast<uint32_t>(owner + 1));
  }
}

TEST_F(CallbackTest, WithoutAHandlerThePresetsAreTheAnswer) {
  TakeSlot(0);
  State().replyHandle = 0x777;
  EXPECT_EQ(V(DDECB01(XTYP_REQUEST, CF_TEXT, C(1), H(2), H(3), nullptr, 0, 0)), 0u);
  EXPECT_EQ(V(DDECB01(XTYP_POKE, CF_TEXT, C(1), H(2), H(3), D(4), 0, 0)), 0u);
  EXPECT_EQ(V(DDECB01(XTYP_CONNECT_CONFIRM, 0, C(1), H(2), H(3), nullptr, 0, 0)), 1u);
  EXPECT_EQ(handler_.Events().size(), 0u);
}

TEST_F(CallbackTest, UnknownHandlerReferenceForwardsNothing) {
  if (sizeof(void*) <= sizeof(uint32_t)) GTEST_SKIP() << "the field holds an address here";
  TakeSlot(0xFFFFu);
  EXPECT_EQ(V(DDECB01(XTYP_CONNECT_CONFIRM, 0, C(1), H(2), H(3), nullptr, 0, 0)), 1u);
  EXPECT_EQ(handler_.Events().size(), 0u);
}

TEST_F(CallbackTest, ConnectIsAcceptedWhenTheCurrentSlotHasTheEntrySlotsService) {
  auto a = NewRequest();
  auto b = NewRequest();
  ASSERT_EQ(OpenServer(*a, "SVCA", "T"), 1);
  ASSERT_EQ(OpenServer(*b, "SVCB", "T"), 2);
  struct Case {
    uint8_t current;
    PFNCALLBACK entry;
    uint32_t expected;
  };
  for (const Case& c :
       {Case{1, &DDECB01, 1}, Case{2, &DDECB01, 0}, Case{2, &DDECB02, 1}, Case{1, &DDECB02, 0}}) {
    SCOPED_TRACE(int{c.current});
    MakeCurrent(*request_, c.current);
    // The event's own names are not examined.
    EXPECT_EQ(V(c.entry(XTYP_CONNECT, 0, nullptr, H(0x77), H(0x78), nullptr, 0, 0)), c.expected);
  }
}

// The connect answer follows the slot of the latest call: after a Request on
// another slot (which fails here, no conversation) that slot is current;
// after a release the released slot is, and a free slot serves nothing.
TEST_F(CallbackTest, ConnectFollowsTheSlotOfTheLatestRequestAndRelease) {
  auto a = NewRequest();
  auto b = NewRequest();
  ASSERT_EQ(OpenServer(*a, "SVCA", "T"), 1);
  ASSERT_EQ(OpenServer(*b, "SVCB", "T"), 2);
  const auto connect = [](PFNCALLBACK entry) {
    return V(entry(XTYP_CONNECT, 0, nullptr, H(0x77), H(0x78), nullptr, 0, 0));
  };
  MakeCurrent(*request_, 1);
  ASSERT_EQ(connect(&DDECB01), 1u);

  auto request = NewRequest();
  request->slotNumber = 2;
  request->hConv = 0x4321;  // no such conversation
  Call(*request, DDESUB_REQUEST);
  EXPECT_EQ(connect(&DDECB02), 1u) << "slot 2 is current after its Request";
  EXPECT_EQ(connect(&DDECB01), 0u);

  MakeCurrent(*request_, 1);
  auto release = NewRequest();
  release->slotNumber = 2;
  release->role = DDESUB_ROLE_SERVER;
  ASSERT_EQ(Call(*release, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(connect(&DDECB01), 0u) << "the released slot is current, and it serves nothing";
}

// Only a server slot keeps the conversation it confirms; a client slot keeps
// its list, and neither a slot of another role nor a free slot takes it.
TEST_F(CallbackTest, ConnectConfirmIsKeptOnlyByAServerSlot) {
  PeerApp peer;
  peer.Register("PSVC");
  auto client = NewRequest();
  ASSERT_EQ(OpenClient(*client, "PSVC", "T", handler_.Ref()), 1);
  TakeSlot(0);  // 2
  auto server = NewRequest();
  server->role = DDESUB_ROLE_SERVER;
  SetName(server->serverService, "OURS");
  ASSERT_EQ(Call(*server, DDESUB_INITIALIZE), DDESUB_RC_OK);  // 3
  TakeSlot(0);                                                // 4, given back
  request_->slotNumber = 4;
  ASSERT_EQ(Call(*request_, DDESUB_UNINITIALIZE), DDESUB_RC_OK);

  struct Case {
    PFNCALLBACK entry;
    uint8_t slot;
    uint32_t conversation;  // the slot's afterwards
    ConvListKind hasConvList;
  };
  const uint32_t list = client->hConvList;
  ASSERT_NE(list, 0u);
  constexpr ConvListKind kList = ConvListKind::kDdemlList;
  constexpr ConvListKind kSingle = ConvListKind::kSingleConversation;
  for (const Case& c : {Case{&DDECB01, 1, list, kList}, Case{&DDECB02, 2, 0, kSingle},
                        Case{&DDECB03, 3, 0x4444, kSingle}, Case{&DDECB04, 4, 0, kSingle}}) {
    SCOPED_TRACE(int{c.slot});
    EXPECT_EQ(V(c.entry(XTYP_CONNECT_CONFIRM, 0, C(0x4444), H(1), H(2), nullptr, 0, 0)), 1u);
    EXPECT_EQ(Slot(c.slot).conversation, c.conversation);
    EXPECT_EQ(Slot(c.slot).hasConvList, c.hasConvList);
  }
  EXPECT_FALSE(Slot(4).AnyFieldSet()) << "the free slot stays free for the slot check";
}

// A module's server confirms a peer's connect at the entry of a client slot;
// that client's conversations still end when it closes.
TEST_F(CallbackTest, ServerConfirmAtAClientSlotsEntryLeavesItsConversationsAlone) {
  PeerApp partner;
  partner.Register("PSVC");
  // The instance and its entry DDECB01 come from slot 1, given back while the
  // server holds slot 2; a client then takes slot 1.
  TakeSlot(0);
  auto server = NewRequest();
  ASSERT_EQ(OpenServer(*server, "OURS", "T"), 2);
  request_->slotNumber = 1;
  ASSERT_EQ(Call(*request_, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  auto client = NewRequest();
  ASSERT_EQ(OpenClient(*client, "PSVC", "T", handler_.Ref()), 1);
  handler_.React([](const ForwardedEvent& e, uint32_t&, int32_t& replyResult) {
    if (e.uType == XTYP_CONNECT) replyResult = 1;  // the server's side of the module answers
    return 0;
  });
  PeerApp visitor;
  ASSERT_NE(visitor.Connect("OURS", "T"), nullptr);
  ASSERT_EQ(handler_.OfType(XTYP_CONNECT_CONFIRM).size(), 1u);

  client->slotNumber = 1;
  ASSERT_EQ(Call(*client, DDESUB_DISCONNECT_SLOT), DDESUB_RC_OK);
  ddeml_pump();
  EXPECT_EQ(partner.OfType(XTYP_DISCONNECT).size(), 1u) << "the client's conversation ended";
  EXPECT_TRUE(visitor.OfType(XTYP_DISCONNECT).empty()) << "the server's stays";
}

// With the entry's slot released, events still reach a handler: the lowest
// slot in use that has one.
TEST_F(CallbackTest, EventsOfAFreedEntrySlotGoToTheLowestSlotWithAHandler) {
  TakeSlot(handler_.Ref());  // 1
  TakeSlot(0);               // 2
  TakeSlot(other_.Ref());    // 3
  request_->slotNumber = 1;
  ASSERT_EQ(Call(*request_, DDESUB_UNINITIALIZE), DDESUB_RC_OK);

  DDECB01(XTYP_ADVDATA, CF_TEXT, C(1), H(2), H(3), D(4), 0, 0);
  EXPECT_EQ(handler_.Events().size(), 0u);
  ASSERT_EQ(other_.Events().size(), 1u);
  EXPECT_EQ(other_.Events()[0].uType, static_cast<uint32_t>(XTYP_ADVDATA));

  // A slot in use without a handler is not passed over.
  TakeSlot(0);  // 1 again
  DDECB01(XTYP_ADVDATA, CF_TEXT, C(1), H(2), H(3), D(4), 0, 0);
  EXPECT_EQ(other_.Events().size(), 1u);
}

TEST_F(CallbackTest, ServerReachesTheFreedEntrySlotsSuccessorThroughTheEngine) {
  auto first = NewRequest();
  auto second = NewRequest();
  ASSERT_EQ(OpenServer(*first, "FIRST", "T", handler_.Ref()), 1);
  ASSERT_EQ(OpenServer(*second, "SECOND", "T", other_.Ref()), 2);
  first->slotNumber = 1;
  ASSERT_EQ(Call(*first, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  other_.React([](const ForwardedEvent& e, uint32_t&, int32_t& replyResult) {
    if (e.uType == XTYP_CONNECT) replyResult = 1;
    return 0;
  });
  PeerApp peer;
  EXPECT_NE(peer.Connect("SECOND", "T"), nullptr);
  EXPECT_EQ(other_.OfType(XTYP_CONNECT).size(), 1u);
  EXPECT_EQ(handler_.Events().size(), 0u);
}

// XTYP_REGISTER tells the handler when any client slot in use connects to
// the service that registered.
TEST_F(CallbackTest, RegistrationOfAServiceThatAClientSlotUses) {
  PeerApp a;
  a.Register("SVCA");
  PeerApp b;
  b.Register("SVCB");
  auto ra = NewRequest();
  auto rb = NewRequest();
  ASSERT_EQ(OpenClient(*ra, "SVCA", "T", handler_.Ref()), 1);
  ASSERT_EQ(OpenClient(*rb, "SVCB", "T"), 2);
  auto rs = NewRequest();
  rs->role = DDESUB_ROLE_SERVER;
  SetName(rs->serverService, "SVCS");
  ASSERT_EQ(Call(*rs, DDESUB_INITIALIZE), DDESUB_RC_OK);

  struct Case {
    const char* what;
    uint32_t hsz;
    uint8_t expected;
  };
  const std::vector<Case> cases = {
      {"the entry slot's own service", ra->hszClientService, 1},
      {"another client slot's service", rb->hszClientService, 1},
      {"a server slot's service", rs->hszServerService, 0},
      {"no slot's service", 0x7777, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DDECB01(XTYP_REGISTER, 0, nullptr, H(c.hsz), H(0x1), nullptr, 0, 0);
    ASSERT_FALSE(handler_.Events().empty());
    EXPECT_EQ(handler_.Events().back().serviceRegistered, c.expected);
  }

  // And through the engine, when the second service comes back.
  ddeml_pump();
  b.Unregister("SVCB");
  b.Register("SVCB");
  ddeml_pump();
  const auto registered = handler_.OfType(XTYP_REGISTER);
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(registered.back().hsz1, +rb->hszClientService);
  EXPECT_EQ(registered.back().serviceRegistered, 1);
}

// The main path of a server: a peer's request is answered with a data handle
// that the handler makes with a nested DDESUB call.
TEST_F(CallbackTest, HandlerAnswersARequestWithANestedCreateDataHandle) {
  auto server = NewRequest();
  ASSERT_EQ(OpenServer(*server, "OURS", "Prices", handler_.Ref()), 1);
  handler_.React([](const ForwardedEvent& e, uint32_t& replyHandle, int32_t& replyResult) {
    if (e.uType == XTYP_CONNECT) {
      replyResult = 1;
    } else if (e.uType == XTYP_REQUEST) {
      auto work = NewRequest();
      work->slotNumber = 1;
      work->hszServerItem = e.hsz2;
      const std::string text = "42.5";
      std::memcpy(work->data, text.data(), text.size());
      ddesub_set_data_length(work.get(), static_cast<uint32_t>(text.size()));
      work->functionCode = DDESUB_CREATE_DATA_HANDLE;
      DDESUB(work.get());
      replyHandle = work->hData;
    }
    return 0;
  });
  PeerApp peer;
  HCONV conv = peer.Connect("OURS", "Prices");
  ASSERT_NE(conv, nullptr);
  HDDEDATA reply = DdeClientTransaction(nullptr, 0, conv, peer.Hsz("Gold"), CF_TEXT, XTYP_REQUEST,
                                        1000, nullptr);
  ASSERT_NE(reply, nullptr);
  char text[16] = {};
  DdeGetData(reply, reinterpret_cast<LPBYTE>(text), sizeof text, 0);
  EXPECT_STREQ(text, "42.5");
  DdeFreeDataHandle(reply);
  const auto requests = handler_.OfType(XTYP_REQUEST);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(HszText(Field(State().sharedInst), requests[0].hsz1), "Prices");
  EXPECT_EQ(HszText(Field(State().sharedInst), requests[0].hsz2), "Gold");
}

TEST_F(CallbackTest, HandlerReadsAPokeWithANestedGetData) {
  auto server = NewRequest();
  ASSERT_EQ(OpenServer(*server, "OURS", "T", handler_.Ref()), 1);
  std::string poked;
  handler_.React([&poked](const ForwardedEvent& e, uint32_t&, int32_t& replyResult) {
    if (e.uType == XTYP_CONNECT) replyResult = 1;
    if (e.uType == XTYP_POKE) {
      auto work = NewRequest();
      work->hData = e.hdata;
      work->functionCode = DDESUB_GET_DATA;
      DDESUB(work.get());
      poked.assign(reinterpret_cast<const char*>(work->data));
      replyResult = DDE_FACK;
    }
    return 0;
  });
  PeerApp peer;
  HCONV conv = peer.Connect("OURS", "T");
  ASSERT_NE(conv, nullptr);
  char value[] = "new value";
  EXPECT_NE(DdeClientTransaction(reinterpret_cast<LPBYTE>(value), sizeof value, conv,
                                 peer.Hsz("Item"), CF_TEXT, XTYP_POKE, 1000, nullptr),
            nullptr);
  EXPECT_EQ(poked, "new value");
}

}  // namespace
}  // namespace ruzid::ddesub::test
