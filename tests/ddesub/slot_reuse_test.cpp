// What a slot and the shared instance carry from one owner to the next: a
// slot taken again, a client connect that found no server, an instance that
// ends while partners' callbacks run.
#include <cstring>
#include <memory>
#include <string>

#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/recorded_calls.h"

namespace ruzid::ddesub::test {
namespace {

using SlotReuseTest = DdeSubTest;

// How many uses of `hsz` instance `inst` holds: each is given back once.
int UsesHeld(DWORD inst, HSZ hsz) {
  int uses = 0;
  while (uses < 100 && DdeFreeStringHandle(inst, hsz)) ++uses;
  return uses;
}

// A connect list and a poke through slot 1's number while it is free write
// into it; a server then takes the slot and must not find a list there: its
// confirmed conversation is ended with DisconnectSlot like any other.
TEST_F(SlotReuseTest, SlotTakenAfterCallsThroughItsFreeNumberStartsClean) {
  PeerApp peer;
  peer.Register("PSVC");
  auto placeholder = NewRequest();
  placeholder->role = 3;
  ASSERT_EQ(Call(*placeholder, DDESUB_INITIALIZE), DDESUB_RC_OK);  // slot 1, the instance's entry
  auto client = NewRequest();
  ASSERT_EQ(OpenClient(*client, "PSVC", "T"), 2);
  client->hConv = 0;
  ASSERT_EQ(Call(*client, DDESUB_QUERY_NEXT_SERVER), DDESUB_RC_OK);
  ASSERT_NE(+client->hConv, 0u);
  placeholder->slotNumber = 1;
  ASSERT_EQ(Call(*placeholder, DDESUB_UNINITIALIZE), DDESUB_RC_OK);

  auto stray = NewRequest();
  stray->connectSlotNumber = 1;
  Call(*stray, DDESUB_CONNECT_LIST);
  stray->slotNumber = 1;
  stray->hConv = client->hConv;
  stray->hszClientItem = client->hszClientService;  // any item the peer takes
  stray->data[0] = 'x';
  ddesub_set_data_length(stray.get(), 1);
  ASSERT_EQ(Call(*stray, DDESUB_POKE), DDESUB_RC_OK);
  ASSERT_EQ(Slot(1).hasConvList, ConvListKind::kDdemlList);
  ASSERT_NE(Slot(1).lastResult, 0u);

  auto server = NewRequest();
  server->role = DDESUB_ROLE_SERVER;
  SetName(server->serverService, "OURS");
  SetName(server->serverTopic, "T");
  ASSERT_EQ(Call(*server, DDESUB_INITIALIZE), DDESUB_RC_OK);
  ASSERT_EQ(server->slotNumber, 1);
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kSingleConversation);
  EXPECT_EQ(Slot(1).lastResult, 0u);
  EXPECT_EQ(Slot(1).conversation, 0u);

  ASSERT_EQ(Call(*server, DDESUB_REGISTER_SERVICE), DDESUB_RC_OK);
  PeerApp visitor;
  ASSERT_NE(visitor.Connect("OURS", "T"), nullptr);
  ASSERT_NE(Slot(1).conversation, 0u);
  server->slotNumber = 1;
  ASSERT_EQ(Call(*server, DDESUB_DISCONNECT_SLOT), DDESUB_RC_OK);
  ddeml_pump();
  EXPECT_EQ(visitor.OfType(XTYP_DISCONNECT).size(), 1u) << "the conversation is ended";
}

// A client that finds no server keeps none of the uses its names took.
TEST_F(SlotReuseTest, FailedClientConnectGivesBackTheUsesOfItsNames) {
  struct Case {
    const char* what;
    std::string service, topic;
  };
  for (const Case& c : {Case{"two names", "NOBODY", "NOTOPIC"},
                        Case{"one name twice", "SAME", "SAME"}, Case{"no service", "", "ALONE"}}) {
    SCOPED_TRACE(c.what);
    ddeml_reset();
    ResetStateForTesting();
    auto request = NewRequest();
    request->role = DDESUB_ROLE_CLIENT;
    if (!c.service.empty()) SetName(request->clientService, c.service);
    SetName(request->clientTopic, c.topic);
    ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_NO_CONVERSATION);
    const DWORD inst = Field(State().sharedInst);
    ASSERT_NE(inst, 0u);
    for (const std::string& name : {c.service, c.topic}) {
      if (name.empty()) continue;
      SCOPED_TRACE(name);
      // One use of our own, and nothing else of the instance's.
      HSZ hsz = DdeCreateStringHandleA(inst, name.c_str(), CP_WINANSI);
      ASSERT_NE(hsz, nullptr);
      EXPECT_EQ(UsesHeld(inst, hsz), 1);
    }
  }

  // The same for every failed connect, however many.
  ddeml_reset();
  ResetStateForTesting();
  auto request = NewRequest();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(OpenClient(*request, "NOBODY", "T"), 0);
  HSZ hsz = DdeCreateStringHandleA(Field(State().sharedInst), "NOBODY", CP_WINANSI);
  EXPECT_EQ(UsesHeld(Field(State().sharedInst), hsz), 1);
}

// The failed connect gives its slot back without ending the instance; the
// next Initialize asks DDEML to initialise that same instance again instead
// of making another one.
TEST_F(SlotReuseTest, InitializeAfterAFailedClientConnectReusesTheKeptInstance) {
  auto request = NewRequest();
  ASSERT_EQ(OpenClient(*request, "NOBODY", "T"), 0);
  const uint32_t kept = Field(State().sharedInst);
  ASSERT_NE(kept, 0u);

  PeerApp peer;
  peer.Register("PSVC");
  ASSERT_EQ(OpenClient(*request, "PSVC", "T"), 1);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 3u) << "the peer's and two of the library's";
  EXPECT_EQ(Field(State().sharedInst), kept);
  EXPECT_EQ(Field(Slot(1).idInst), kept);
  request->slotNumber = 1;
  request->hConv = 0;
  ASSERT_EQ(Call(*request, DDESUB_QUERY_NEXT_SERVER), DDESUB_RC_OK);
  EXPECT_NE(+request->hConv, 0u) << "the kept instance connects";
}

// The instance ends while partners' callbacks run inside DdeUninitialize;
// one of them opens a server of the module there. That server must get an
// instance of its own, not the one that is ending.
TEST_F(SlotReuseTest, ServerOpenedWhileTheInstanceEndsGetsAnInstanceOfItsOwn) {
  PeerApp peer;
  auto server = NewRequest();
  ASSERT_EQ(OpenServer(*server, "OURS", "T"), 1);
  ASSERT_NE(peer.Connect("OURS", "T"), nullptr);
  const uint32_t ending = Field(State().sharedInst);

  auto later = NewRequest();
  uint8_t laterSlot = 0;
  uint16_t laterRegistered = 99;
  bool opened = false;
  peer.onEvent = [&](const PeerEvent& e) {
    if (e.type != XTYP_DISCONNECT || opened) return;
    opened = true;
    laterSlot = OpenServer(*later, "LATER", "T");
    laterRegistered = later->returnCode;
  };
  // The partner hears of the end inside the call, as from DDEML (this
  // delivers what an engine that posts the notice left waiting).
  CallRecorder recorder;
  recorder.InsideUninitialize([ending](DWORD inst) {
    if (inst == ending) ddeml_pump();
  });

  server->slotNumber = 1;
  ASSERT_EQ(Call(*server, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  ddeml_pump();  // where the partner hears of it only afterwards
  ASSERT_TRUE(opened);
  EXPECT_EQ(server->slotNumber, 0);
  EXPECT_EQ(server->instanceCount, 0) << "what this release left";

  EXPECT_EQ(laterSlot, 1);
  EXPECT_EQ(laterRegistered, DDESUB_RC_OK);
  EXPECT_EQ(State().instanceCount, 1);
  EXPECT_NE(Field(State().sharedInst), 0u);
  EXPECT_NE(Field(State().sharedInst), ending);
  EXPECT_EQ(Field(Slot(1).idInst), Field(State().sharedInst));
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 3u) << "the peer, the first instance and the new";

  PeerApp visitor;
  EXPECT_NE(visitor.Connect("LATER", "T"), nullptr) << "the new server is reachable";
  later->slotNumber = 1;
  ASSERT_EQ(Call(*later, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(State().instanceCount, 0);
  EXPECT_EQ(Field(State().sharedInst), 0u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
