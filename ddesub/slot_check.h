// The tests of a request's slot number. Each gives the slot's index or
// DDESUB_RC_BAD_SLOT, in which case the function ends at once without
// any DDEML call. None changes anything: a function that makes the slot
// current does so itself (MakeCurrent).
#ifndef RUZID_DDESUB_SLOT_CHECK_H_
#define RUZID_DDESUB_SLOT_CHECK_H_

#include <cstdint>

#include "ddesub/module_state.h"
#include "ddesub/outcome.h"

namespace ruzid::ddesub {

// `number` in 1..10. Inline: nearly every function starts with it.
inline Found<SlotIndex> CheckSlotNumber(uint8_t number) {
  if (number == 0 || number > kSlotCount) {
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  }
  return Found<SlotIndex>::Of(SlotIndex{static_cast<uint8_t>(number - 1)});
}

// The slot at `index` has some field set.
Found<SlotIndex> CheckSlotInUse(SlotIndex index);

// The slot at `index` is the one named by the most recent call that named one.
inline void MakeCurrent(SlotIndex index) {
  State().currentSlot = index;
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_SLOT_CHECK_H_
