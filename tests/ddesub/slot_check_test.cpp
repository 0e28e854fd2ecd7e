// The slot checks alone: each gives the slot's index or why there is none,
// and neither makes a slot current; the functions do that themselves.
#include "ddesub/slot_check.h"

#include <gtest/gtest.h>

#include "ddesub_fixture.h"

namespace ruzid::ddesub::test {
namespace {

class SlotCheckTest : public DdeSubTest {};

TEST_F(SlotCheckTest, ANumberOutOfRangeIsABadSlotAndInRangeItsIndex) {
  struct Case {
    uint8_t number;
    bool found;
    int index;
  };
  for (const Case& c : {Case{0, false, 0}, Case{1, true, 0}, Case{7, true, 6}, Case{10, true, 9},
                        Case{11, false, 0}, Case{255, false, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.number));
    State().currentSlot = SlotIndex{4};
    const Found<SlotIndex> index = CheckSlotNumber(c.number);
    ASSERT_EQ(static_cast<bool>(index), c.found);
    if (c.found) {
      EXPECT_EQ(Place(*index), static_cast<size_t>(c.index));
    } else {
      EXPECT_EQ(index.Failure().code, DdeSubCode::DDESUB_RC_BAD_SLOT);
      EXPECT_EQ(index.Failure().ddeError, DMLERR_NO_ERROR);
    }
    EXPECT_EQ(Place(State().currentSlot), 4u) << "a check makes no slot current";
  }
}

TEST_F(SlotCheckTest, OnlyASlotWithAFieldSetIsInUse) {
  auto request = NewRequest();
  const uint8_t number = OpenServer(*request, "SLOTCHECK", "TOPIC");
  ASSERT_NE(number, 0);
  State().currentSlot = SlotIndex{9};
  const SlotIndex index{static_cast<uint8_t>(number - 1)};
  const Found<SlotIndex> open = CheckSlotInUse(index);
  ASSERT_TRUE(open);
  EXPECT_EQ(*open, index);
  const Found<SlotIndex> free = CheckSlotInUse(SlotIndex{number});  // the next slot, never taken
  ASSERT_FALSE(free);
  EXPECT_EQ(free.Failure().code, DdeSubCode::DDESUB_RC_BAD_SLOT);
  EXPECT_EQ(Place(State().currentSlot), 9u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
