// Taking and releasing instance slots on the one shared DDEML instance.
#include <string>
#include <vector>

#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/recorded_calls.h"

namespace ruzid::ddesub::test {
namespace {

using InstanceSlotTest = DdeSubTest;

// Slot numbers start at 1, and the index is not checked, so the number must be from 1 to 10.
PFNCALLBACK EntryOfSlot(int number) {
  static constexpr PFNCALLBACK kEntries[] = {&DDECB01, &DDECB02, &DDECB03, &DDECB04, &DDECB05,
                                             &DDECB06, &DDECB07, &DDECB08, &DDECB09, &DDECB10};
  return kEntries[number - 1];
}

// Slots share one DDEML instance but have a callback entry each. The count of slots in use decides
// whether initialize has to go to DDEML.
TEST_F(InstanceSlotTest, FirstSlotCreatesTheInstanceLaterSlotsJoinIt) {
  auto request = NewRequest();
  request->role = 3;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 1u);
  EXPECT_EQ(request->slotNumber, 1);
  EXPECT_EQ(request->instanceCount, 1);
  EXPECT_EQ(request->maxInstances, 10);
  EXPECT_NE(Field(State().sharedInst), 0u);
  EXPECT_EQ(Field(Slot(1).idInst), Field(State().sharedInst));
  EXPECT_EQ(Slot(1).callback, &DDECB01);

  // Taken between the two calls, so the comparison covers the second initialize alone.
  const unsigned long calls = TotalDdemlCalls();
  // Cleared to show that joining an existing instance fills the field in again, as creating one
  // does.
  request->maxInstances = 0;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(TotalDdemlCalls(), calls) << "joining makes no DDEML call";
  EXPECT_EQ(request->slotNumber, 2);
  EXPECT_EQ(request->instanceCount, 2);
  EXPECT_EQ(request->maxInstances, 10);
  EXPECT_EQ(Field(Slot(2).idInst), Field(Slot(1).idInst));
  EXPECT_EQ(Slot(2).callback, &DDECB02);
}

TEST_F(InstanceSlotTest, FlagsAndHandlerFollowTheRequest) {
  // Needed by the role 1 case: a client that finds no server gives its slot back, and there would
  // be nothing to look at.
  PeerApp peer;
  peer.Register("PSVC");
  struct Case {
    uint8_t role;
    uint32_t flags;
  };
  // Roles 1 and 2 have flags of their own, and any other role, here 7, gets none. There is no
  // reset between cases, so they take slots 1, 2 and 3, and the number is read from the block.
  for (const Case& c : {Case{1, 0x10}, Case{2, 0x180000}, Case{7, 0}}) {
    SCOPED_TRACE(int{c.role});
    auto request = NewRequest();
    request->role = c.role;
    request->eventHandler = 0x5A5A;
    // All names are filled in for every case; the role decides which of them are used.
    SetName(request->serverService, "S");
    SetName(request->clientService, "PSVC");
    SetName(request->clientTopic, "T");
    ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
    const InstanceSlot& slot = Slot(request->slotNumber);
    EXPECT_EQ(slot.initFlags, c.flags);
    EXPECT_EQ(slot.role, c.role);
    EXPECT_EQ(slot.eventHandler, 0x5A5Au);
  }
}

TEST_F(InstanceSlotTest, TenSlotsAndNoMore) {
  auto request = NewRequest();
  request->role = 3;
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
    EXPECT_EQ(request->slotNumber, i);
    EXPECT_EQ(Slot(i).callback, EntryOfSlot(i));
  }
  EXPECT_EQ(State().instanceCount, 10);
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_NO_SLOT);
  // The number is left from the tenth success, as a refusal for lack of a slot does not write the
  // field.
  EXPECT_EQ(request->slotNumber, 10) << "nothing changes";
  EXPECT_EQ(State().instanceCount, 10);

  // A slot in the middle is freed, so the next initialize has to find the gap. Release zeroes
  // slotNumber, so the 4 expected below is written by initialize.
  request->slotNumber = 4;
  ASSERT_EQ(Call(*request, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(request->slotNumber, 4) << "the lowest free slot is taken";
}

TEST_F(InstanceSlotTest, ServerWithoutServiceNameIsReleasedAgain) {
  auto request = NewRequest();
  request->role = DDESUB_ROLE_SERVER;
  // A marker, to show that giving the slot back clears the handle fields of the server role.
  request->hszServerItem = 33;
  // A topic alone does not help: the service field is still all zero bytes, which is what counts
  // as no name.
  SetName(request->serverTopic, "TOPIC");
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_NO_SERVICE_NAME);
  // The instance is made before the name is checked, so the refusal has to end it again: one call
  // of each, and no string handle in between.
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 1u);
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 1u);
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), 0u);
  EXPECT_EQ(request->slotNumber, 0);
  EXPECT_EQ(request->instanceCount, 0);
  EXPECT_EQ(+request->hszServerItem, 0u);
  EXPECT_EQ(Field(State().sharedInst), 0u);
  EXPECT_FALSE(Slot(1).AnyFieldSet());

  // With another slot in use the instance stays.
  request->role = 3;
  // Role 3 takes slot 1, so the refused server below was given slot 2 and the instance still has a
  // user. The DdeUninitialize count therefore stays at the 1 reached above.
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  request->role = DDESUB_ROLE_SERVER;
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_NO_SERVICE_NAME);
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 1u);
  EXPECT_EQ(State().instanceCount, 1);
  EXPECT_FALSE(Slot(2).AnyFieldSet());

  // Spaces are a name.
  SetName(request->serverService, "");
  // The field now holds blanks instead of zero bytes. Trimming stops at one blank, so the handle's
  // text is a single space.
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(HszText(Field(State().sharedInst), +request->hszServerService), " ");
}

TEST_F(InstanceSlotTest, ServerNamesBecomeHandlesWithoutRegistering) {
  auto request = NewRequest();
  request->role = DDESUB_ROLE_SERVER;
  // One name is padded with blanks and the other with zero bytes; both kinds of padding must be
  // gone from the handle's text.
  SetName(request->serverService, "MySvc", ' ');
  SetName(request->serverTopic, "MyTopic", '\0');
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  const uint32_t inst = Field(State().sharedInst);
  EXPECT_EQ(HszText(inst, +request->hszServerService), "MySvc");
  EXPECT_EQ(HszText(inst, +request->hszServerTopic), "MyTopic");
  EXPECT_EQ(Field(Slot(1).hszService), +request->hszServerService);
  EXPECT_EQ(Field(Slot(1).hszTopic), +request->hszServerTopic);
  // Initialize makes the handles and no more; the service becomes known to DDEML through the
  // separate register function.
  EXPECT_EQ(ddeml_call_count("DdeNameService"), 0u);
}

TEST_F(InstanceSlotTest, ClientConnectsToItsServiceAndTopic) {
  PeerApp peer;
  peer.Register("PSVC");
  auto request = NewRequest();
  ASSERT_EQ(OpenClient(*request, "PSVC", "Data"), 1);
  EXPECT_NE(+request->hConvList, 0u);
  // For a client the slot's conversation field holds the list handle, and hasConvList tells which
  // kind of handle it is.
  EXPECT_EQ(Slot(1).conversation, +request->hConvList);
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kDdemlList);
  EXPECT_EQ(HszText(Field(State().sharedInst), +request->hszClientService), "PSVC");
  EXPECT_EQ(HszText(Field(State().sharedInst), +request->hszClientTopic), "Data");
  ASSERT_EQ(peer.OfType(XTYP_CONNECT).size(), 1u);
  EXPECT_EQ(peer.OfType(XTYP_CONNECT)[0].topic, "Data");
  // DDEML hands XTYP_CONNECT the topic as its first string and the service as its second, and the
  // peer records the second one as the item.
  EXPECT_EQ(peer.OfType(XTYP_CONNECT)[0].item, "PSVC");
}

TEST_F(InstanceSlotTest, ClientWithoutNamesConnectsToAnyServiceAndKeepsTheHandleFields) {
  PeerApp peer;
  peer.Register("PSVC");
  // What the peer offers when it is asked without names: the wildcard transaction is answered with
  // service and topic pairs.
  peer.wildPairs = {{"PSVC", "Data"}};
  auto request = NewRequest();
  request->role = DDESUB_ROLE_CLIENT;
  // Markers: with no name there is no handle to make, so the request's fields are left as they
  // were while the slot's own are 0.
  request->hszClientService = 111;
  request->hszClientTopic = 222;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_NE(+request->hConvList, 0u);
  EXPECT_EQ(Field(Slot(1).hszService), 0u);
  EXPECT_EQ(Field(Slot(1).hszTopic), 0u);
  EXPECT_EQ(+request->hszClientService, 111u);
  EXPECT_EQ(+request->hszClientTopic, 222u);
  EXPECT_EQ(peer.OfType(XTYP_WILDCONNECT).size(), 1u);
}

// Unlike a server without a service name, which ends the instance when it was the last slot, a
// failed connect keeps it. The module then has an instance but no slot in use, and the next
// initialize must cope with that.
TEST_F(InstanceSlotTest, ClientThatFindsNoServerGivesTheSlotBackWithoutEndingTheInstance) {
  auto request = NewRequest();
  // A marker; the client's item handle is cleared along with the service and topic.
  request->hszClientItem = 5;
  ASSERT_EQ(OpenClient(*request, "NOBODY", "T"), 0);
  EXPECT_EQ(+request->returnCode, DDESUB_RC_NO_CONVERSATION);
  EXPECT_EQ(+request->ddeError, DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(request->instanceCount, 0);
  EXPECT_EQ(request->maxInstances, 10);
  EXPECT_EQ(+request->hConvList, 0u);
  EXPECT_EQ(+request->hszClientService, 0u);
  EXPECT_EQ(+request->hszClientTopic, 0u);
  EXPECT_EQ(+request->hszClientItem, 0u);
  EXPECT_FALSE(Slot(1).AnyFieldSet());
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 0u);
  const uint32_t kept = Field(State().sharedInst);
  EXPECT_NE(kept, 0u);

  // The next slot initialises the kept instance again, with its own entry.
  PeerApp peer;
  peer.Register("PSVC");
  // Counted afresh, since the failed open already made one call. One more is expected although the
  // instance exists, because no slot is in use to be joined.
  const unsigned long inits = ddeml_call_count("DdeInitializeA");
  ASSERT_EQ(OpenClient(*request, "PSVC", "T"), 1);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), inits + 1);
  EXPECT_EQ(Field(Slot(1).idInst), Field(State().sharedInst));
}

TEST_F(InstanceSlotTest, FailedDdeInitializeClearsTheSlot) {
  auto request = NewRequest();
  request->role = DDESUB_ROLE_SERVER;
  SetName(request->serverService, "S");
  // Markers in both roles' fields. The request is for a server, so its three fields are zeroed and
  // the client's item keeps its 9.
  request->hszServerService = request->hszServerTopic = request->hszServerItem = 9;
  request->hszClientItem = 9;
  ddeml_fail_next("DdeInitializeA", 1, DMLERR_SYS_ERROR);
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_NO_SLOT);
  EXPECT_EQ(+request->ddeError, DMLERR_SYS_ERROR);
  EXPECT_EQ(request->slotNumber, 0);
  EXPECT_EQ(request->instanceCount, 0);
  EXPECT_EQ(+request->hszServerService, 0u);
  EXPECT_EQ(+request->hszServerTopic, 0u);
  EXPECT_EQ(+request->hszServerItem, 0u);
  EXPECT_EQ(+request->hszClientItem, 9u) << "only the role's fields";
  EXPECT_FALSE(Slot(1).AnyFieldSet());

  // The failure was armed for a single call, so the same block now succeeds, and slot 1 is free to
  // be taken again.
  EXPECT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(request->slotNumber, 1);
}

// A DDEML that refuses to initialise the instance a failed connect kept
// (the kept identifier is passed again) gets that instance ended and a new
// one made, once; a refusal of a first instance, or of the new one, is the
// slot's failure.
TEST_F(InstanceSlotTest, RefusedInitialisationOfTheKeptInstanceMakesANewOne) {
  struct Case {
    const char* what;
    bool keep;          // a failed connect keeps the instance first
    unsigned refusals;  // DdeInitializeA calls that fail
    uint16_t returnCode;
    // Counts for the second open alone; the open that leaves the instance behind is not included.
    unsigned long inits, uninits;
  };
  // With a kept instance and one refusal, the first DdeInitializeA fails, the kept instance is
  // ended and a second call succeeds, making 2 and 1. With two refusals the second call fails too
  // and is not repeated, so the counts are the same but the slot is refused. A first instance has
  // nothing to end, so its refusal is final after one call.
  const Case cases[] = {
      {"first instance made", false, 0, DDESUB_RC_OK, 1, 0},
      {"first instance refused", false, 1, DDESUB_RC_NO_SLOT, 1, 0},
      {"kept instance initialised again", true, 0, DDESUB_RC_OK, 1, 0},
      {"kept instance refused, new one made", true, 1, DDESUB_RC_OK, 2, 1},
      {"kept instance and new one refused", true, 2, DDESUB_RC_NO_SLOT, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ddeml_reset();
    ResetStateForTesting();
    auto request = NewRequest();
    if (c.keep) {
      // Finding no server frees the slot but leaves the instance, which is the starting point the
      // `keep` cases need.
      ASSERT_EQ(OpenClient(*request, "NOBODY", "T"), 0);
    }
    const uint32_t kept = Field(State().sharedInst);
    ASSERT_EQ(kept != 0, c.keep);
    // Set up before the count is taken and the failures are armed, so that no DDEML call of the
    // peer can be counted or use up a refusal.
    PeerApp peer;
    peer.Register("PSVC");
    const unsigned long inits = ddeml_call_count("DdeInitializeA");
    // Declared before the recorder, whose callback refers to it, so that it is destroyed after the
    // recorder.
    std::vector<DWORD> ended;
    CallRecorder recorder;
    recorder.InsideUninitialize([&ended](DWORD inst) { ended.push_back(inst); });
    if (c.refusals > 0) ddeml_fail_next("DdeInitializeA", c.refusals, DMLERR_DLL_USAGE);

    request->hszClientItem = 9;
    OpenClient(*request, "PSVC", "T");
    EXPECT_EQ(+request->returnCode, c.returnCode);
    EXPECT_EQ(ddeml_call_count("DdeInitializeA") - inits, c.inits);
    EXPECT_EQ(ended.size(), c.uninits);
    if (!ended.empty()) {
      EXPECT_EQ(ended[0], kept) << "the kept instance is ended";
    }
    if (c.returnCode == DDESUB_RC_OK) {
      EXPECT_EQ(request->slotNumber, 1);
      EXPECT_EQ(request->instanceCount, 1);
      EXPECT_NE(+request->hConvList, 0u) << "the new instance connects";
      EXPECT_EQ(Field(Slot(1).idInst), Field(State().sharedInst));
      // The identifier stays the same just where a kept instance was taken up again. For a first
      // instance `kept` is 0, and after a refusal a new instance replaces it, so both differ.
      EXPECT_EQ(Field(State().sharedInst) == kept, c.keep && c.uninits == 0);
      // The refused attempt must not have reached the peer; one connect belongs to the open that
      // worked.
      EXPECT_EQ(peer.OfType(XTYP_CONNECT).size(), 1u);
    } else {
      EXPECT_EQ(+request->ddeError, DMLERR_DLL_USAGE);
      EXPECT_EQ(request->slotNumber, 0);
      EXPECT_EQ(request->instanceCount, 0);
      EXPECT_EQ(+request->hszClientItem, 0u);
      EXPECT_FALSE(Slot(1).AnyFieldSet());
      EXPECT_TRUE(peer.OfType(XTYP_CONNECT).empty());
    }
  }
}

TEST_F(InstanceSlotTest, ReleasingSlotTwoBeforeSlotOne) {
  auto request = NewRequest();
  request->role = 3;
  Call(*request, DDESUB_INITIALIZE);
  Call(*request, DDESUB_INITIALIZE);
  const uint32_t inst = Field(State().sharedInst);

  // Slot 1 is still in use, so this release touches neither DDEML nor the shared identifier.
  request->slotNumber = 2;
  EXPECT_EQ(Call(*request, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 0u);
  EXPECT_EQ(request->slotNumber, 0);
  EXPECT_EQ(request->instanceCount, 1);
  // The request still has role 3 here; the client flag is set for it although it is not the client
  // role.
  EXPECT_EQ(request->clientEnded, 1);
  EXPECT_EQ(request->serverEnded, 0);
  EXPECT_EQ(Field(State().sharedInst), inst);
  EXPECT_FALSE(Slot(2).AnyFieldSet());

  request->slotNumber = 1;
  // The flag follows the role in the request, not the one the slot was taken with, which was 3.
  request->role = DDESUB_ROLE_SERVER;
  EXPECT_EQ(Call(*request, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
  // The last slot to go ends the instance, whichever number it has.
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 1u);
  EXPECT_EQ(Field(State().sharedInst), 0u);
  EXPECT_EQ(request->instanceCount, 0);
  EXPECT_EQ(request->serverEnded, 1);
}

TEST_F(InstanceSlotTest, ReleaseClearsTheHandleFieldsOfTheRequestRole) {
  struct Case {
    uint8_t role;
    bool serverCleared, clientCleared;
  };
  for (const Case& c : {Case{1, false, true}, Case{2, true, false}, Case{4, false, false}}) {
    SCOPED_TRACE(int{c.role});
    ddeml_reset();
    ResetStateForTesting();
    auto request = NewRequest();
    // The slot is taken with role 3 in every case, so the differences below come from the role in
    // the releasing request.
    request->role = 3;
    Call(*request, DDESUB_INITIALIZE);
    // Server fields are marked 7 and client fields 8, so a mix-up between the groups would show.
    // Role 4 belongs to neither and leaves both marks standing.
    request->hszServerService = request->hszServerTopic = request->hszServerItem = 7;
    request->hszClientService = request->hszClientTopic = request->hszClientItem = 8;
    request->role = c.role;
    ASSERT_EQ(Call(*request, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
    const uint32_t server = c.serverCleared ? 0 : 7;
    const uint32_t client = c.clientCleared ? 0 : 8;
    EXPECT_EQ(+request->hszServerService, server);
    EXPECT_EQ(+request->hszServerTopic, server);
    EXPECT_EQ(+request->hszServerItem, server);
    EXPECT_EQ(+request->hszClientService, client);
    EXPECT_EQ(+request->hszClientTopic, client);
    EXPECT_EQ(+request->hszClientItem, client);
  }
}

// A failed DdeUninitialize is reported, but the slot is given back all the
// same: the instance is forgotten either way, and a slot kept without one
// would be of no use.
TEST_F(InstanceSlotTest, FailedDdeUninitializeStillGivesTheSlotBack) {
  for (uint16_t code : {DDESUB_UNINITIALIZE, DDESUB_UNREGISTER_AND_UNINITIALIZE}) {
    SCOPED_TRACE(code);
    ddeml_reset();
    ResetStateForTesting();
    auto request = NewRequest();
    request->role = 3;
    Call(*request, DDESUB_INITIALIZE);
    // Puts the server's handle fields among those the release has to clear.
    request->role = DDESUB_ROLE_SERVER;
    request->hszServerService = request->hszServerTopic = request->hszServerItem = 7;
    request->maxInstances = 0;
    // Armed for the release; slot 1 is the only one in use, so giving it back does reach
    // DdeUninitialize.
    ddeml_fail_next("DdeUninitialize", 1, 0);
    EXPECT_EQ(Call(*request, code), DDESUB_RC_NO_SLOT);
    EXPECT_EQ(request->slotNumber, 0);
    EXPECT_EQ(request->instanceCount, 0);
    EXPECT_EQ(request->maxInstances, 10);
    EXPECT_EQ(+request->hszServerService, 0u);
    EXPECT_EQ(+request->hszServerTopic, 0u);
    EXPECT_EQ(+request->hszServerItem, 0u);
    EXPECT_EQ(State().instanceCount, 0);
    EXPECT_FALSE(Slot(1).AnyFieldSet());
    EXPECT_EQ(Field(State().sharedInst), 0u);
    // The two functions differ here: the plain one sets the flag even when DDEML fails, while the
    // one that also unregisters leaves it at 0.
    EXPECT_EQ(request->serverEnded, code == DDESUB_UNINITIALIZE ? 1 : 0);
  }
}

// After a failed DdeUninitialize the next slot gets an instance of its own,
// works, and counts back down to no slot in use.
TEST_F(InstanceSlotTest, AfterAFailedEndTheNextSlotGetsAnInstanceOfItsOwn) {
  auto request = NewRequest();
  request->role = 3;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  ddeml_fail_next("DdeUninitialize", 1, 0);
  ASSERT_EQ(Call(*request, DDESUB_UNINITIALIZE), DDESUB_RC_NO_SLOT);

  // The first round follows the failed end and the second a successful one; both must find slot 1
  // free and behave alike.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto server = NewRequest();
    ASSERT_EQ(OpenServer(*server, "LATER", "T"), 1) << "taken and registered";
    EXPECT_NE(Field(State().sharedInst), 0u);
    EXPECT_EQ(Field(Slot(1).idInst), Field(State().sharedInst));
    EXPECT_EQ(server->instanceCount, 1);
    PeerApp peer;
    // Being reachable from a peer shows that the name was registered on a working instance, not on
    // the one that was forgotten.
    EXPECT_NE(peer.Connect("LATER", "T"), nullptr);
    server->slotNumber = 1;
    ASSERT_EQ(Call(*server, DDESUB_UNINITIALIZE), DDESUB_RC_OK);
    EXPECT_EQ(server->instanceCount, 0);
    EXPECT_EQ(Field(State().sharedInst), 0u);
  }
}

// Closing one server withdraws its own name, and only once no other server
// slot serves it: the module's other servers stay reachable.
TEST_F(InstanceSlotTest, UnregisterAndUninitializeWithdrawsOnlyTheSlotsOwnService) {
  PeerApp peer;
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "SVC1", "T"), 1);
  ASSERT_EQ(OpenServer(*request, "SVC2", "T"), 2);
  ASSERT_EQ(OpenServer(*request, "SVC2", "T"), 3);  // a second form serving the same name
  request->role = 3;
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);  // 4: a slot without a name
  // A block of its own, because MakeCurrent overwrites slotNumber and the return code, and
  // `request` is still needed for the releases.
  auto scratch = NewRequest();
  // Whether a name is registered: a connect to it reaches DDECB01, which
  // accepts it while slot 1 is current.
  const auto reachable = [&](const char* service) {
    // Repeated for every probe, since opening and releasing slots can leave another slot current.
    MakeCurrent(*scratch, 1);
    return peer.Connect(service, "T") != nullptr;
  };
  ASSERT_TRUE(reachable("SVC1"));
  ASSERT_TRUE(reachable("SVC2"));

  struct Case {
    uint8_t slot;
    unsigned long nameServiceCalls;  // in all, three registrations included
    bool svc1, svc2;                 // still reachable afterwards
    uint8_t slotsLeft;
  };
  // Three registrations come first. Slot 4 has no name to withdraw, so the count stays at 3. Slot
  // 3 shares SVC2 with slot 2, so it is still 3 and the name still answers. Slot 2 is the last to
  // serve SVC2, so a fourth call withdraws it, while SVC1 stays reachable throughout.
  for (const Case& c :
       {Case{4, 3, true, true, 3}, Case{3, 3, true, true, 2}, Case{2, 4, true, false, 1}}) {
    SCOPED_TRACE(int{c.slot});
    // A marker; this function is expected to zero the field.
    request->reserved1 = 0xDEADBEEF;
    request->slotNumber = c.slot;
    request->role = DDESUB_ROLE_SERVER;
    ASSERT_EQ(Call(*request, DDESUB_UNREGISTER_AND_UNINITIALIZE), DDESUB_RC_OK);
    EXPECT_EQ(ddeml_call_count("DdeNameService"), c.nameServiceCalls);
    EXPECT_EQ(+request->reserved1, 0u);
    EXPECT_EQ(request->slotNumber, 0);
    EXPECT_EQ(State().instanceCount, c.slotsLeft);
    EXPECT_FALSE(Slot(c.slot).AnyFieldSet());
    EXPECT_EQ(reachable("SVC1"), c.svc1);
    EXPECT_EQ(reachable("SVC2"), c.svc2);
  }
  // Slot 1 is not released in this test, so the shared instance has to survive all three releases.
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 0u);
}

TEST_F(InstanceSlotTest, UnregisterAndUninitializeOfAFreeSlotLeavesTheInstanceAlone) {
  auto request = NewRequest();
  request->role = 3;
  Call(*request, DDESUB_INITIALIZE);
  // One slot is in use and 5 is free. If the free slot were counted down all the same, the count
  // would reach 0 and the instance would be ended under slot 1.
  request->slotNumber = 5;
  const unsigned long calls = TotalDdemlCalls();
  EXPECT_EQ(Call(*request, DDESUB_UNREGISTER_AND_UNINITIALIZE), DDESUB_RC_NO_SLOT);
  EXPECT_EQ(TotalDdemlCalls(), calls);
  EXPECT_EQ(State().instanceCount, 1);
  EXPECT_NE(Field(State().sharedInst), 0u);
}

TEST_F(InstanceSlotTest, DisconnectSlotEndsTheListOrTheConversation) {
  PeerApp peer;
  peer.Register("PSVC");
  auto server = NewRequest();
  ASSERT_EQ(OpenServer(*server, "OURS", "T"), 1);
  auto client = NewRequest();
  ASSERT_EQ(OpenClient(*client, "PSVC", "T"), 2);
  // Opening the client made slot 2 current, and the peer's connect is accepted while the server's
  // slot is.
  MakeCurrent(*server, 1);
  ASSERT_NE(peer.Connect("OURS", "T"), nullptr);
  ASSERT_NE(Slot(1).conversation, 0u) << "the confirmed conversation is kept";
  EXPECT_EQ(Slot(1).hasConvList, ConvListKind::kSingleConversation);

  // A copy and not a reference, since a reference would follow the change this is meant to detect.
  const InstanceSlot clientBefore = Slot(2);
  client->slotNumber = 2;
  EXPECT_EQ(Call(*client, DDESUB_DISCONNECT_SLOT), DDESUB_RC_OK);
  // The client's slot holds a list, which is ended as a whole; the server's slot holds one
  // conversation, so further down DdeDisconnect is used instead.
  EXPECT_EQ(ddeml_call_count("DdeDisconnectList"), 1u);
  EXPECT_EQ(Slot(2).conversation, clientBefore.conversation) << "the slot is not changed";

  server->slotNumber = 1;
  EXPECT_EQ(Call(*server, DDESUB_DISCONNECT_SLOT), DDESUB_RC_OK);
  EXPECT_EQ(ddeml_call_count("DdeDisconnect"), 1u);
  ddeml_pump();
  // The peer is the server in one conversation and the client in the other. Both were ended from
  // the module's side, so it hears of each once the pending messages are pumped.
  EXPECT_EQ(peer.OfType(XTYP_DISCONNECT).size(), 2u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
