// Handles: the 16-bit check at the table bounds, free entries, reuse.
#include <optional>

#include "bridge/conversation_table.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::AllocateRecord;
using bridge::State;
using bridge::Side::kClient;
using bridge::Side::kServer;

// Both handle suites share this type, so index means an entry of the client table in one and of
// the server table in the other.
struct HandleCase {
  uint32_t handle;
  int index;  // -1: names no entry
};

void PrintTo(const HandleCase& c, std::ostream* os) {
  *os << "handle " << c.handle;
}

class ClientHandle : public BridgeTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(ClientHandle, NamesTheEntryOfItsLow16Bits) {
  const HandleCase& c = GetParam();
  // With all entries filled, a refusal in the first branch comes from the handle's number and not
  // from an empty entry.
  for (auto& e : State().clientTable) e = AllocateRecord(kClient, 0);
  const bridge::Found<bridge::RecordRef> found = bridge::CheckClientHandle(c.handle);
  if (c.index < 0) {
    EXPECT_EQ(found.value, std::nullopt);
    EXPECT_EQ(found.code, BridgeCode::RUZID_BAD_HANDLE);
  } else {
    // Comparing record addresses catches a handle that resolves to a neighbouring entry. A handle
    // wrongly refused becomes nullptr here, so the check fails without reading an empty optional.
    EXPECT_EQ(found.value ? found.value->Get() : nullptr, State().clientTable[c.index].Get());
    EXPECT_EQ(found.code, BridgeCode::RUZID_OK);
    // The same entry empty: refused.
    State().clientTable[c.index].Reset();
    // The handle is still in range, so this refusal comes from the empty entry alone.
    const bridge::Found<bridge::RecordRef> emptied = bridge::CheckClientHandle(c.handle);
    EXPECT_EQ(emptied.value, std::nullopt);
    EXPECT_EQ(emptied.code, BridgeCode::RUZID_BAD_HANDLE);
  }
}

// An entry is the low 16 bits less 1025: 1056 gives 31, the last entry, and 0xFFFF0000 + 1040
// gives 15. 1024 + 65536 is refused because its low half is 1024, one below the first handle. 2049
// is refused although it is a good server handle, because each check covers only its own table.
INSTANTIATE_TEST_SUITE_P(Bounds, ClientHandle,
                         ::testing::Values(HandleCase{1024, -1}, HandleCase{1025, 0},
                                           HandleCase{1056, 31}, HandleCase{1057, -1},
                                           HandleCase{0, -1}, HandleCase{1023, -1},
                                           HandleCase{65536 + 1025, 0},
                                           HandleCase{0xFFFF0000u + 1040, 15}, HandleCase{2049, -1},
                                           HandleCase{1024 + 65536, -1}));

class ServerHandle : public BridgeTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(ServerHandle, NamesTheEntryOfItsLow16Bits) {
  const HandleCase& c = GetParam();
  for (auto& e : State().serverTable) e = AllocateRecord(kServer, 0);
  const bridge::Found<bridge::RecordRef> found = bridge::CheckServerHandle(c.handle);
  if (c.index < 0) {
    EXPECT_EQ(found.value, std::nullopt);
    EXPECT_EQ(found.code, BridgeCode::RUZID_BAD_HANDLE);
  } else {
    EXPECT_EQ(found.value ? found.value->Get() : nullptr, State().serverTable[c.index].Get());
    EXPECT_EQ(found.code, BridgeCode::RUZID_OK);
  }
}

// Server handles start at 2049, so 2080 is entry 31 and 0x7FFF0000 + 2060 is entry 11. 1025, the
// first client handle, is refused here.
INSTANTIATE_TEST_SUITE_P(Bounds, ServerHandle,
                         ::testing::Values(HandleCase{2048, -1}, HandleCase{2049, 0},
                                           HandleCase{2080, 31}, HandleCase{2081, -1},
                                           HandleCase{1025, -1}, HandleCase{65536 + 2049, 0},
                                           HandleCase{0x7FFF0000u + 2060, 11}));

TEST_F(BridgeTest, TakesTheLowestFreeEntry) {
  auto& table = State().clientTable;
  EXPECT_EQ(bridge::TakeFreeEntry(table), 0);
  for (auto& e : table) e = AllocateRecord(kClient, 0);
  // A full table gives nullopt and not an index, so a caller has to test the result before using
  // it.
  EXPECT_EQ(bridge::TakeFreeEntry(table), std::nullopt);
  table[31].Reset();
  EXPECT_EQ(bridge::TakeFreeEntry(table), 31);
  table[6].Reset();
  table[2].Reset();
  // Entries 2, 6 and 31 are free at this point, and 2 wins although 31 was freed first.
  EXPECT_EQ(bridge::TakeFreeEntry(table), 2);
}

// A reference names one record: replacing it, or emptying and filling the
// entry again, ends it, whatever memory the new record has.
TEST_F(BridgeTest, RecordRefTellsAReplacedRecordFromTheOriginal) {
  auto& table = State().serverTable;
  table[3] = AllocateRecord(kServer, 0);
  const bridge::ConversationRecord* original = table[3].Get();
  const bridge::RecordRef ref(table, 3);
  EXPECT_EQ(ref.Get(), original);
  EXPECT_EQ(ref.Index(), 3);
  EXPECT_FALSE(bridge::RecordRef(table, 4)) << "a free entry";
  EXPECT_FALSE(bridge::RecordRef(table, 32)) << "beyond the table";
  EXPECT_FALSE(bridge::RecordRef(table, -1)) << "before the table";
  EXPECT_FALSE(bridge::RecordRef()) << "no entry at all";

  // Assigning over a filled entry ends the old record while ref still names entry 3, so the
  // reference has to notice the change by itself.
  table[3] = AllocateRecord(kServer, 0);
  EXPECT_EQ(ref.Get(), nullptr) << "replaced";
  const bridge::RecordRef second(table, 3);
  ASSERT_TRUE(second);
  table[3].Reset();
  EXPECT_FALSE(second) << "freed";
  // The allocator may hand back the memory just freed, so a reference that compared addresses
  // alone could come back to life here.
  table[3] = AllocateRecord(kServer, 0);
  EXPECT_FALSE(second) << "a new record in the same entry";
  EXPECT_FALSE(ref);
}

// Free() frees only the record the reference names.
TEST_F(BridgeTest, RecordRefFreesOnlyItsOwnRecord) {
  auto& table = State().clientTable;
  table[0] = AllocateRecord(kClient, 0);
  const bridge::RecordRef old(table, 0);
  table[0] = AllocateRecord(kClient, 0);
  // The entry is filled again, but not with the record old was made from, so this call must change
  // nothing.
  old.Free();
  EXPECT_NE(table[0], nullptr) << "the newer record stays";
  const bridge::RecordRef current(table, 0);
  current.Free();
  // Freeing through a current reference empties the table's own entry, which makes the entry
  // available again.
  EXPECT_EQ(table[0], nullptr);
}

}  // namespace
}  // namespace ruzid::test
