// A form as DDE server, end to end through RUZID: "srvr", "updt",
// RUZID0UPDATE, "prqs", "xrqs" and closing, against peer clients written
// directly against DDEML, with the recording host.
#include <string>

#include "bridge/conversation_table.h"
#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::State;

// Both indexes count from 0, so entry 0 belongs to handle 2049. The entry must hold a server
// record, as the pointer is followed without a check.
bridge::ServerItem& ServerItemAt(int entry, int item) {
  return State().serverTable[entry]->Server().items[item];
}

class ServerTest : public BridgeTest {
 protected:
  // A server "SVC"/"Topic" with items A, B, C bound to host objects 101..103.
  BridgeRequest ServeThree(uint16_t mode = 3) {
    ItemTable items{{101, "A"}, {102, "B"}, {103, "C"}};
    return Serve("SVC", "Topic", items, mode, 7);
  }
  // "updt" of one item with `value` (itemValue its length).
  BridgeRequest Update(uint32_t handle, const std::string& item, const std::string& value) {
    ItemTable items{{static_cast<uint32_t>(value.size()), item}};
    Buffers b({value.size() + 1});
    b.Set(0, value);
    BridgeRequest r = HandleRequest("updt", handle, 1);
    Ruzid(r, items.Data(), b.All());
    return r;
  }
};

TEST_F(ServerTest, ServesItsItemsToAPeerClient) {
  const BridgeRequest r = ServeThree();
  ASSERT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.handle, 2049u);
  EXPECT_EQ(+r.count, 3u);

  // Each item registered with the host (21 with "status " and the block's
  // own status field), then its change notification (code 3).
  const auto reg = host_.Requests(21);
  ASSERT_EQ(reg.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(+reg[k].blockIn.hostTarget, 101 + k);
    EXPECT_EQ(+reg[k].blockIn.hostHandle, +context_.hostHandle);
    EXPECT_EQ(reg[k].statusText, "status ");
    EXPECT_TRUE(reg[k].statusArgIsBlockStatus);
    EXPECT_EQ(ServerItemAt(0, static_cast<int>(k)).eventObject,
              RecordingHost::DefaultObjectFor(static_cast<uint32_t>(101 + k)));
  }
  auto regs = host_.Registrations();
  ASSERT_EQ(regs.size(), 4u);  // the term entry first
  for (size_t k = 1; k < 4; ++k) {
    EXPECT_EQ(regs[k].code, 3);
    EXPECT_EQ(regs[k].value, 100 + k);
    EXPECT_EQ(regs[k].entry, &RUZID0UPDATE);
  }

  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  EXPECT_EQ(peer.Request("B"), std::string(" \0", 2)) << "an item without a value";
  EXPECT_EQ(peer.Request("Z"), std::nullopt);
}

TEST_F(ServerTest, RegistrationsAreTracedAtLevelTwo) {
  setenv("GXDDESW", "2", 1);
  ItemTable items{{12, "A"}};
  Serve("SVC", "Topic", items);
  const auto& calls = host_.Calls();
  size_t at = 0;
  while (at < calls.size() && calls[at].routine != HostRoutine::kRegisterCd) ++at;
  ++at;  // the term registration: never traced
  while (at < calls.size() && calls[at].routine != HostRoutine::kRegisterCd) ++at;
  ASSERT_LT(at, calls.size());
  ASSERT_GE(at, 1u);
  EXPECT_EQ(calls[at - 1].Request(), 7005);
  EXPECT_EQ(calls[at - 1].traceText,
            "GxRegisterCd  3Handle 000000012 ruzid-update" + std::string(20, ' '));
  EXPECT_EQ(calls[at].value, 12u);
}

TEST_F(ServerTest, ItemRegistrationStopsAtABlankEntry) {
  ItemTable items{{1, "A"}, {2, ""}, {3, "C"}};
  const BridgeRequest r = Serve("SVC", "Topic", items);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 1u);
  EXPECT_EQ(State().serverTable[0]->itemCount, 1);
  EXPECT_EQ(host_.Requests(21).size(), 1u);
}

TEST_F(ServerTest, HostRefusingAnItemLeavesItWithoutEvents) {
  host_.SetStatus(21, 102, 1);
  const BridgeRequest r = ServeThree();
  EXPECT_EQ(+r.returnCode, RUZID_HOST_REFUSED_ITEM);
  EXPECT_EQ(+r.count, 3u);
  EXPECT_EQ(ServerItemAt(0, 0).eventTarget, 101u);
  EXPECT_EQ(ServerItemAt(0, 1).eventTarget, 0u);
  EXPECT_EQ(ServerItemAt(0, 2).eventTarget, 103u);
  std::vector<uint32_t> values;
  for (const HostCall& c : host_.Registrations()) {
    if (c.code == 3) values.push_back(c.value);
  }
  EXPECT_EQ(values, (std::vector<uint32_t>{101, 103}));
  // Still served by DDE.
  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  EXPECT_TRUE(peer.Request("B").has_value());
}

TEST_F(ServerTest, OpeningFailuresLeaveNoEntryTaken) {
  ItemTable none;
  BridgeRequest r = OpenRequest("srvr", "SVC", "Topic", 0, 2);
  // A handle that is not zero beforehand proves that the failing call clears the field.
  r.handle = 999;
  Ruzid(r);
  // The request announces two items but passes no item table. This is found before a table entry
  // is taken or DDEML is started.
  EXPECT_EQ(+r.returnCode, RUZID_MISSING_PARAMETER);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 0u);

  // Every server entry is filled with an empty record, so the open finds no place and stops before
  // any DDEML call.
  for (auto& e : State().serverTable) e = bridge::AllocateRecord(bridge::Side::kServer, 0);
  r = Serve("SVC", "Topic", none);
  EXPECT_EQ(+r.returnCode, RUZID_NO_FREE_SERVER);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 0u);
}

TEST_F(ServerTest, EleventhConversationFindsNoSlotAndFreesItsEntry) {
  ItemTable none;
  for (int i = 0; i < 10; ++i) {
    const BridgeRequest r = Serve("SVC" + std::to_string(i), "Topic", none);
    ASSERT_EQ(+r.returnCode, 0) << i;
    // Handles follow the table entries: entry 0 is 2049 and entry 9 is 2058.
    EXPECT_EQ(+r.handle, 2049u + i);
  }
  const BridgeRequest r = Serve("SVC10", "Topic", none);
  // The code is a sum: the base for a failed initialisation plus the DDESUB return code, so the
  // caller can tell which step failed and why.
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_SLOT});
  EXPECT_EQ(+r.handle, 0u);
  // Entry 10 was free when the open began. After the failure it must be empty again, or each
  // failed open would use one up.
  EXPECT_EQ(State().serverTable[10], nullptr);
  EXPECT_EQ(SlotsInUse(), 10);
  // Closing one frees a slot for the next.
  EXPECT_EQ(Simple("disc", 2050), 0);
  const BridgeRequest again = Serve("SVC10", "Topic", none);
  EXPECT_EQ(+again.returnCode, 0);
  // Entries 1 and 10 are both free now, and the open takes the lower one: 2050, not 2059.
  EXPECT_EQ(+again.handle, 2050u);
}

TEST_F(ServerTest, SystemTopicHandleIsMadeOnce) {
  ItemTable none;
  ASSERT_EQ(+Serve("SVC", "One", none).returnCode, 0);
  const ddesub::StringHandle system = State().hszSystemTopic;
  EXPECT_NE(system, ddesub::kNoString);
  const unsigned long made = ddeml_call_count("DdeCreateStringHandleA");
  ASSERT_EQ(+Serve("SVC", "Two", none).returnCode, 0);
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA") - made, 2u) << "service and topic only";
  EXPECT_EQ(State().hszSystemTopic, system);
}

TEST_F(ServerTest, FailedServiceRegistrationGivesTheSlotBack) {
  ddeml_fail_next("DdeNameService", 1, 0x4009 /* DMLERR_DLL_USAGE */);
  ItemTable items{{1, "A"}};
  const BridgeRequest r = Serve("SVC", "Topic", items);
  EXPECT_EQ(+r.returnCode, RUZID_SERVICE_REGISTRATION_FAILED + int{DDESUB_RC_REGISTER_FAILED});
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(SlotsInUse(), 0) << "the slot Initialize took is released";
  EXPECT_EQ(State().hszSystemTopic, ddesub::kNoString);
  EXPECT_TRUE(host_.Requests(21).empty());
  EXPECT_EQ(ddeml_call_count("DdeUninitialize"), 1u);
}

TEST_F(ServerTest, MissingNameHandleGivesTheSlotBack) {
  ddeml_fail_next("DdeCreateStringHandleA", 1, 0);
  ItemTable none;
  const BridgeRequest r = Serve("SVC", "Topic", none);
  // Nothing is added to the base code here, unlike the opens where DDESUB itself reports a
  // failure. The slot is given back all the same.
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(ServerTest, FailedInitializeFreesNothing) {
  ItemTable none;
  ASSERT_EQ(+Serve("Other", "Topic", none).returnCode, 0);  // slot 1 in use
  ddeml_fail_next("DdeInitializeA", 1, 0x4002);
  // These nine opens fill the remaining slots. They succeed although the next DdeInitializeA is
  // set to fail, because they share the instance the first open made.
  for (int i = 1; i < 10; ++i) ASSERT_EQ(+Serve("S" + std::to_string(i), "T", none).returnCode, 0);
  const unsigned long freed = ddeml_call_count("DdeFreeStringHandle");
  const BridgeRequest r = Serve("SVC", "Topic", none);
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_SLOT});
  // The open failed before it made any name handles. Freeing one here could take a handle that
  // another conversation still uses.
  EXPECT_EQ(ddeml_call_count("DdeFreeStringHandle"), freed);
  EXPECT_EQ(SlotsInUse(), 10);
}

TEST_F(ServerTest, RecordAllocationFailureFailsCleanly) {
  // The first allocation from here on fails, once. The caller sees the same code as for a full
  // table.
  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  ItemTable items{{1, "A"}};
  const BridgeRequest r = Serve("SVC", "Topic", items);
  EXPECT_EQ(+r.returnCode, RUZID_NO_FREE_SERVER);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 0u);
  EXPECT_EQ(+Serve("SVC", "Topic", items).returnCode, 0) << "the next one succeeds";
}

TEST_F(ServerTest, UpdateBlockGrowsButNeverShrinks) {
  ASSERT_EQ(+ServeThree().returnCode, 0);
  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));

  EXPECT_EQ(+Update(2049, "A", "0123456789").returnCode, 0);
  EXPECT_EQ(peer.Request("A"), std::string("0123456789\0", 11));
  // Kept to show below whether the shorter value was written into the same block.
  const uint8_t* first = ServerItemAt(0, 0).value.bytes.get();

  EXPECT_EQ(+Update(2049, "A", "abcd").returnCode, 0);
  // The stored length stays at the block's 10 bytes; "abcd" is filled up with six spaces, and the
  // peer gets those and the closing zero.
  EXPECT_EQ(ServerItemAt(0, 0).value.length, 10u);
  EXPECT_EQ(ServerItemAt(0, 0).value.bytes.get(), first) << "the block is kept";
  EXPECT_EQ(peer.Request("A"), std::string("abcd      \0", 11));

  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  EXPECT_EQ(+Update(2049, "A", twenty).returnCode, 0);
  // Twenty bytes do not fit into ten, so this update needs a larger block, and the length follows
  // it.
  EXPECT_EQ(ServerItemAt(0, 0).value.length, 20u);
  EXPECT_EQ(peer.Request("A"), twenty + std::string(1, '\0'));
}

TEST_F(ServerTest, UpdateNotifiesAdviseLinks) {
  ASSERT_EQ(+ServeThree().returnCode, 0);
  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  ASSERT_TRUE(peer.StartAdvise("B"));
  ItemTable items{{2, "B"}, {3, "C"}};
  Buffers b({4, 4});
  b.Set(0, "hi");
  b.Set(1, "xyz");
  BridgeRequest r = HandleRequest("updt", 2049, 2);
  Ruzid(r, items.Data(), b.All());
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.count, 2u);
  Pump();
  ASSERT_EQ(peer.advised.size(), 1u);
  EXPECT_EQ(peer.advised[0].first, "B");
  EXPECT_EQ(peer.advised[0].second, std::string("hi\0", 3));
}

struct UpdateCase {
  const char* what;
  std::vector<std::string> names;
  uint32_t count;
  int missingBuffer;
  bool withTable;
  // Also the number of items that must hold a value afterwards, which the test counts for itself.
  uint32_t expectedCount;
  uint16_t expectedCode;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
  *os << c.what;
}

class UpdateStops : public ServerTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateStops, HandlesTheEntriesBeforeTheStop) {
  const UpdateCase& c = GetParam();
  ItemTable all{{1, "I1"}, {2, "I2"}, {3, "I3"}, {4, "I4"},
                {5, "I5"}, {6, "I6"}, {7, "I7"}, {8, "I8"}};
  ASSERT_EQ(+Serve("SVC", "Topic", all).returnCode, 0);
  ItemTable items;
  for (const std::string& n : c.names) items.Add(1, n);
  Buffers b({2, 2, 2, 2, 2, 2});
  for (int i = 0; i < 6; ++i) b.Set(i, "v");
  std::array<void*, 6> p = b.All();
  if (c.missingBuffer >= 0) p[c.missingBuffer] = nullptr;
  BridgeRequest r = HandleRequest("updt", 2049, c.count);
  Ruzid(r, c.withTable ? items.Data() : nullptr, p);
  EXPECT_EQ(+r.returnCode, c.expectedCode) << c.what;
  EXPECT_EQ(+r.count, c.withTable ? c.expectedCount : +c.count) << c.what;
  int updated = 0;
  for (const auto& item : State().serverTable[0]->Server().items) updated += !item.value.Empty();
  EXPECT_EQ(updated, static_cast<int>(c.expectedCount)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateStops,
    ::testing::Values(
        UpdateCase{
            "at most six", {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8"}, 8, -1, true, 6, 0},
        UpdateCase{"missing buffer 2", {"I1", "I2"}, 2, 1, true, 1, RUZID_MISSING_PARAMETER},
        UpdateCase{"unknown item", {"I3", "Q"}, 2, -1, true, 1, RUZID_UNKNOWN_ITEM},
        UpdateCase{"blank", {"I3", ""}, 2, -1, true, 1, 0},
        UpdateCase{"no table", {}, 2, -1, false, 0, RUZID_MISSING_PARAMETER}));

TEST_F(ServerTest, UpdateChecksHandleAndKind) {
  ASSERT_EQ(+ServeThree().returnCode, 0);
  // Handle 2050 belongs to a server entry that is empty, and 1025 lies on the client side. Neither
  // names a server, so both are bad handles.
  EXPECT_EQ(+Update(2050, "A", "x").returnCode, RUZID_BAD_HANDLE);
  EXPECT_EQ(+Update(1025, "A", "x").returnCode, RUZID_BAD_HANDLE);
  // A client record placed in server entry 5 gets handle 2049 + 5 = 2054. The handle leads to a
  // record, but of the wrong kind, which has its own code.
  State().serverTable[5] = bridge::AllocateRecord(bridge::Side::kClient, 0);
  EXPECT_EQ(+Update(2054, "A", "x").returnCode, RUZID_WRONG_KIND);
  for (const char* code : {"prqs", "xrqs"}) {
    BridgeRequest r = HandleRequest(code, 2054, 1);
    Ruzid(r);
    EXPECT_EQ(+r.returnCode, RUZID_WRONG_KIND) << code;
  }
  State().serverTable[5].Reset();
}

TEST_F(ServerTest, ValueThatCannotBeStoredIsAnsweredAsAbsent) {
  ASSERT_EQ(+ServeThree().returnCode, 0);
  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  ASSERT_EQ(+Update(2049, "A", "old").returnCode, 0);
  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  // Fourteen bytes do not fit into the block of 3, so the update must allocate, and that fails.
  // The caller still gets code 0.
  EXPECT_EQ(+Update(2049, "A", "a longer value").returnCode, 0);
  // The old value is gone as well: a peer gets the answer for an item without a value, not the
  // outdated "old".
  EXPECT_TRUE(ServerItemAt(0, 0).value.Empty());
  EXPECT_EQ(peer.Request("A"), std::string(" \0", 2));
}

TEST_F(ServerTest, LongValueIsStoredWhole) {
  ASSERT_EQ(+ServeThree().returnCode, 0);
  const std::string big(20000, 'x');
  EXPECT_EQ(+Update(2049, "A", big).returnCode, 0);
  EXPECT_EQ(ServerItemAt(0, 0).value.length, 20000u);
}

// RUZID0UPDATE with little-endian reference, big-endian length, change code.
int32_t HostUpdate(uint32_t ref, uint16_t length, uint8_t change) {
  // The high byte goes first: 8 becomes 0, 8 and 0x0102 becomes 1, 2.
  uint8_t len[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  return RUZID0UPDATE(&ref, len, &change);
}

TEST_F(ServerTest, HostUpdateFetchesAndNotifiesEveryBoundItemInTableOrder) {
  HostContext formB = MakeHostContext(0xB0B, "FORM-B");
  ItemTable one{{77, "X"}, {78, "Y"}};
  ASSERT_EQ(+Serve("SVC", "Topic", one).returnCode, 0);
  BridgeRequest second = OpenRequest("srvr", "SVC2", "Other", 3, 1);
  ItemTable two{{77, "Z"}};
  Ruzid(formB, second, two.Data());
  ASSERT_EQ(+second.returnCode, 0);

  PeerClient p1, p2;
  ASSERT_TRUE(p1.Connect("SVC", "Topic"));
  ASSERT_TRUE(p2.Connect("SVC2", "Other"));
  ASSERT_TRUE(p1.StartAdvise("X"));
  ASSERT_TRUE(p2.StartAdvise("Z"));
  host_.SetText(77, "hello");
  host_.Clear();

  HostUpdate(77, 8, 2);
  const auto fetches = host_.Requests(3155);
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(+fetches[0].blockIn.hostHandle, +context_.hostHandle);
  EXPECT_EQ(+fetches[1].blockIn.hostHandle, 0xB0Bu);
  for (const HostCall& f : fetches) {
    EXPECT_EQ(+f.blockIn.hostTarget, 77u);
    ASSERT_EQ(f.fetchRecord.size(), 34u);
    EXPECT_EQ(f.fetchLength, 8);
    EXPECT_EQ(f.fetchRecord[16] | f.fetchRecord[17] << 8, 8);
  }
  Pump();
  ASSERT_EQ(p1.advised.size(), 1u);
  EXPECT_EQ(p1.advised[0].second, std::string("hello   \0", 9));
  ASSERT_EQ(p2.advised.size(), 1u);
  EXPECT_EQ(p2.advised[0].second, std::string("hello   \0", 9));
  EXPECT_TRUE(host_.Requests(3257).empty());
}

TEST_F(ServerTest, HostUpdateChangeCodes) {
  ItemTable one{{77, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", one).returnCode, 0);
  ASSERT_EQ(+Update(2049, "X", "keep").returnCode, 0);
  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  ASSERT_TRUE(peer.StartAdvise("X"));
  host_.SetText(77, "new");
  host_.Clear();

  // Codes other than 2 and 12 are ignored: the value is neither resized
  // nor blanked (6 is longer than "keep"), nothing is fetched or announced.
  for (const uint8_t code : {0, 1, 3, 5, 10, 13, 0x82, 0xFF}) HostUpdate(77, 6, code);
  HostUpdate(99, 6, 2);  // no item bound to 99
  Pump();
  EXPECT_TRUE(host_.Calls().empty());
  EXPECT_TRUE(peer.advised.empty());
  EXPECT_EQ(peer.Request("X"), std::string("keep\0", 5));

  HostUpdate(77, 6, 12);
  const auto fetches = host_.Requests(3257);
  ASSERT_EQ(fetches.size(), 1u);
  ASSERT_EQ(fetches[0].fetchRecord.size(), 36u);
  EXPECT_EQ(fetches[0].fetchRecord[14] | fetches[0].fetchRecord[15] << 8, 6);
  Pump();
  ASSERT_EQ(peer.advised.size(), 1u);
  EXPECT_EQ(peer.advised[0].second, std::string("new   \0", 7));
}

TEST_F(ServerTest, DisconnectWithdrawsEverything) {
  host_.SetStatus(3001, 103, 1);  // the host keeps C's binding
  ASSERT_EQ(+ServeThree().returnCode, 0);
  ASSERT_EQ(+Update(2049, "A", "value").returnCode, 0);
  host_.Clear();
  EXPECT_EQ(Simple("disc", 2049), 0);

  const auto releases = host_.Requests(3001);
  ASSERT_EQ(releases.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(+releases[k].blockIn.hostTarget, 101 + k);
    EXPECT_EQ(releases[k].releaseField, 0);
  }
  std::vector<uint32_t> withdrawn;
  for (const HostCall& c : host_.Registrations()) {
    EXPECT_EQ(c.code, 4);
    EXPECT_EQ(c.entry, &RUZID0UPDATE);
    withdrawn.push_back(c.value);
  }
  EXPECT_EQ(withdrawn, (std::vector<uint32_t>{101, 102}));
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(SlotsInUse(), 0);
  PeerClient peer;
  EXPECT_FALSE(peer.Connect("SVC", "Topic")) << "service unregistered";
  EXPECT_EQ(Simple("disc", 2049), RUZID_BAD_HANDLE);
  EXPECT_EQ(+Update(2049, "A", "x").returnCode, RUZID_BAD_HANDLE);
}

TEST_F(ServerTest, DisconnectChoosesTheSideByTheWholeHandle) {
  ItemTable none;
  ASSERT_EQ(+Serve("SVC", "Topic", none).returnCode, 0);
  // 65536 + 2049 is 67585. The whole number chooses the server side, then its low 16 bits, 2049,
  // choose entry 0.
  EXPECT_EQ(Simple("disc", 65536 + 2049), 0) << "above 2048: the server side, low 16 bits";
  EXPECT_EQ(State().serverTable[0], nullptr);
  ASSERT_EQ(+Serve("SVC", "Topic", none).returnCode, 0);
  // The sum is 1025, which is not above 2048, so the client table is searched. It is empty, and
  // the server that shares the entry number stays open.
  EXPECT_EQ(Simple("disc", 2049 - 2048 + 1024), RUZID_BAD_HANDLE) << "1025: the client side";
  EXPECT_NE(State().serverTable[0], nullptr);
}

TEST_F(ServerTest, PokedValuesAndCommandsReachTheForm) {
  ASSERT_EQ(ServeThree(3).returnCode, 0);
  // Before anything arrives: nothing delivered, buffers untouched.
  ItemTable read{{6, "B"}};
  Buffers b({6});
  BridgeRequest x = HandleRequest("xrqs", 2049);
  Ruzid(x, read.Data(), b.All());
  EXPECT_EQ(+x.returnCode, 0);
  EXPECT_EQ(+x.count, 1u);
  EXPECT_EQ(+read[0].itemValue, 0u);
  EXPECT_EQ(b.Str(0), "######");

  PeerClient peer;
  ASSERT_TRUE(peer.Connect("SVC", "Topic"));
  ASSERT_TRUE(peer.Poke("B", std::string("42\0", 3)));
  ASSERT_TRUE(peer.Execute(std::string("[go]\0", 5)));

  read[0].itemValue = 6;
  BridgeRequest p = HandleRequest("prqs", 2049, 1);
  Ruzid(p, read.Data(), b.All());
  EXPECT_EQ(+p.returnCode, 0);
  EXPECT_EQ(+p.count, 1u);
  EXPECT_EQ(+read[0].itemValue, 3u);
  EXPECT_EQ(b.Str(0), std::string("42\0   ", 6));

  read[0].itemValue = 6;
  Ruzid(x, read.Data(), b.All());
  EXPECT_EQ(+read[0].itemValue, 5u);
  EXPECT_EQ(b.Str(0), std::string("[go]\0 ", 6));
  // Reading does not remove them.
  read[0].itemValue = 6;
  Ruzid(x, read.Data(), b.All());
  EXPECT_EQ(+read[0].itemValue, 5u);

  BridgeRequest missing = HandleRequest("xrqs", 2049);
  Ruzid(missing, read.Data());
  EXPECT_EQ(+missing.returnCode, RUZID_MISSING_PARAMETER);
}

TEST_F(ServerTest, HostClosingTheServerDuringItemRegistrationEndsTheWalk) {
  bool closed = false;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction == 21 && !closed) {
      closed = true;
      BridgeRequest d = HandleRequest("disc", 2049);
      RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(+d.returnCode, 0);
    }
  };
  const BridgeRequest r = ServeThree();
  EXPECT_TRUE(closed);
  EXPECT_EQ(+r.returnCode, RUZID_BAD_HANDLE)
      << "the conversation was closed before the open returned";
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(host_.Requests(21).size(), 1u);
  EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(ServerTest, HostClosingAConversationDuringAHostUpdateSkipsOnlyThatOne) {
  ItemTable one{{77, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", one).returnCode, 0);
  ItemTable two{{77, "Z"}};
  ASSERT_EQ(+Serve("SVC2", "Other", two).returnCode, 0);
  PeerClient p2;
  ASSERT_TRUE(p2.Connect("SVC2", "Other"));
  ASSERT_TRUE(p2.StartAdvise("Z"));
  host_.SetText(77, "fresh");
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction == 3155 && State().serverTable[0] != nullptr) {
      BridgeRequest d = HandleRequest("disc", 2049);
      RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  };
  host_.Clear();
  HostUpdate(77, 5, 2);
  EXPECT_EQ(State().serverTable[0], nullptr);
  EXPECT_EQ(host_.Requests(3155).size(), 2u) << "the second conversation is still fetched";
  Pump();
  ASSERT_EQ(p2.advised.size(), 1u);
  EXPECT_EQ(p2.advised[0].second, std::string("fresh\0", 6));
}

TEST_F(ServerTest, HostClosingTheServerItIsAskedToReleaseGivesEachNameBackOnce) {
  // Both servers hold a use of the name "X"; the other server's handle must
  // survive the first one's close even when the host closes it again from
  // inside its release request.
  ItemTable one{{77, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", one).returnCode, 0);
  ItemTable two{{78, "X"}};
  ASSERT_EQ(+Serve("SVC2", "Other", two).returnCode, 0);
  ASSERT_EQ(+Update(2050, "X", "kept").returnCode, 0);
  bool nested = false;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction == 3001 && !nested) {
      nested = true;
      BridgeRequest d = HandleRequest("disc", 2049);
      RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  };
  BridgeRequest d = HandleRequest("disc", 2049);
  RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  host_.onTessel2 = nullptr;
  EXPECT_TRUE(nested);
  EXPECT_EQ(State().serverTable[0], nullptr);
  ASSERT_NE(State().serverTable[1], nullptr);

  // The module's instance still knows the other server's item name.
  char name[16] = {};
  const uint32_t inst = ddesub::Field(ddesub::State().sharedInst);
  const HSZ x = reinterpret_cast<HSZ>(
      static_cast<uintptr_t>(State().serverTable[1]->Server().items[0].hszItem));
  EXPECT_EQ(DdeQueryStringA(inst, x, name, sizeof name, CP_WINANSI), 1u);
  EXPECT_STREQ(name, "X");
}

TEST_F(ServerTest, HostUpdateWithoutArgumentsDoesNothing) {
  ItemTable one{{77, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", one).returnCode, 0);
  host_.Clear();
  uint32_t ref = 77;
  uint8_t len[2] = {0, 4};
  uint8_t change = 2;
  RUZID0UPDATE(nullptr, len, &change);
  RUZID0UPDATE(&ref, nullptr, &change);
  RUZID0UPDATE(&ref, len, nullptr);
  HostUpdate(0, 4, 2);  // reference 0: what refused items carry
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
}  // namespace ruzid::test
