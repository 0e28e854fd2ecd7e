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

// `number` in 1..10.
Found<SlotIndex> CheckSlotNumber(uint8_t number);

// The slot at `index` has some field set.
Found<SlotIndex> CheckSlotInUse(SlotIndex index);

// The slot at `index` is the one named by the most recent call that named one.
void MakeCurrent(SlotIndex index);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_SLOT_CHECK_H_
