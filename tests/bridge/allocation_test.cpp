// The one allocation helper: room capped at what an itemCount can name,
// and the seam that makes allocations fail.
#include "bridge/allocation.h"
#include "bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::AllocateRecord;
using bridge::AllocateValue;
using bridge::FailAllocationsForTesting;

TEST_F(BridgeTest, RecordRoomIsTheLow16BitsOfTheCount) {
  struct Case {
    uint8_t kind;
    uint32_t count;
    size_t room;
  };
  for (const Case& c :
       {Case{bridge::kClientKind, 0, 0}, Case{bridge::kClientKind, 6, 6},
        Case{bridge::kServerKind, 65535, 65535}, Case{bridge::kServerKind, 65536 + 2, 2},
        Case{bridge::kClientKind, 0xFFFFFFFFu, 65535}}) {
    auto record = AllocateRecord(c.kind, c.count);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, c.kind);
    EXPECT_EQ(record->itemCount, 0);
    const size_t client = record->clientItems.size();
    const size_t server = record->serverItems.size();
    EXPECT_EQ(c.kind == bridge::kClientKind ? client : server, c.room) << +c.count;
    EXPECT_EQ(c.kind == bridge::kClientKind ? server : client, 0u);
  }
}

TEST_F(BridgeTest, ValueBlockReplacesTheOldOne) {
  bridge::ValueBlock block;
  ASSERT_TRUE(AllocateValue(block, 10));
  EXPECT_EQ(block.capacity, 10u);
  EXPECT_EQ(block.length, 10u);
  ASSERT_TRUE(AllocateValue(block, 0));
  EXPECT_FALSE(block.Empty()) << "a zero-length value still has a block";
  EXPECT_EQ(block.length, 0u);
}

TEST_F(BridgeTest, SeamFailsTheChosenAllocationsOnly) {
  FailAllocationsForTesting(1, 2);
  bridge::ValueBlock block;
  EXPECT_TRUE(AllocateValue(block, 4));  // skipped
  EXPECT_EQ(AllocateRecord(bridge::kClientKind, 1), nullptr);
  EXPECT_FALSE(AllocateValue(block, 8));
  EXPECT_TRUE(block.Empty()) << "a failed allocation leaves the block empty";
  EXPECT_NE(AllocateRecord(bridge::kServerKind, 1), nullptr);
  EXPECT_TRUE(AllocateValue(block, 8));
}

}  // namespace
}  // namespace ruzid::test
