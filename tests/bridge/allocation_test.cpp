// The one allocation helper: room capped at what an itemCount can name,
// and the seam that makes allocations fail.
#include "bridge/allocation.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::AllocateRecord;
using bridge::AllocateValue;
using bridge::FailAllocationsForTesting;

TEST_F(BridgeTest, RecordRoomIsTheLow16BitsOfTheCount) {
  struct Case {
    bridge::Side side;
    uint32_t count;
    size_t room;
  };
  // The count wraps rather than clamps: 65536 + 2 is 0x10002, whose low 16 bits leave room for 2
  // items, while 0xFFFFFFFF keeps 65535. A count of 0 still yields a record, with no room.
  for (const Case& c :
       {Case{bridge::Side::kClient, 0, 0}, Case{bridge::Side::kClient, 6, 6},
        Case{bridge::Side::kServer, 65535, 65535}, Case{bridge::Side::kServer, 65536 + 2, 2},
        Case{bridge::Side::kClient, 0xFFFFFFFFu, 65535}}) {
    auto record = AllocateRecord(c.side, c.count);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind(), c.side);
    // Room is not occupancy: a new record counts no items, however many it has space for.
    EXPECT_EQ(record->itemCount, 0);
    // A record holds the items of its own side only.
    const size_t room = c.side == bridge::Side::kClient ? record->Client().items.size()
                                                        : record->Server().items.size();
    EXPECT_EQ(room, c.room) << +c.count;
  }
}

TEST_F(BridgeTest, ValueBlockReplacesTheOldOne) {
  bridge::ValueBlock block;
  ASSERT_TRUE(AllocateValue(block, 10));
  EXPECT_EQ(block.capacity, 10u);
  EXPECT_EQ(block.length, 10u);
  // The block still holds its 10 bytes here, so this call has to replace them; Empty() tells a
  // missing block from one of length 0.
  ASSERT_TRUE(AllocateValue(block, 0));
  EXPECT_FALSE(block.Empty()) << "a zero-length value still has a block";
  EXPECT_EQ(block.length, 0u);
}

TEST_F(BridgeTest, SeamFailsTheChosenAllocationsOnly) {
  // Records and values draw on one shared sequence: call 1 passes, calls 2 and 3 fail, and from
  // call 4 on allocation works again.
  FailAllocationsForTesting({.skip = 1, .times = 2});
  bridge::ValueBlock block;
  EXPECT_TRUE(AllocateValue(block, 4));  // skipped
  EXPECT_EQ(AllocateRecord(bridge::Side::kClient, 1), nullptr);
  // The block held 4 bytes from the first call, so a failure also drops the old value.
  EXPECT_FALSE(AllocateValue(block, 8));
  EXPECT_TRUE(block.Empty()) << "a failed allocation leaves the block empty";
  EXPECT_NE(AllocateRecord(bridge::Side::kServer, 1), nullptr);
  EXPECT_TRUE(AllocateValue(block, 8));
}

}  // namespace
}  // namespace ruzid::test
