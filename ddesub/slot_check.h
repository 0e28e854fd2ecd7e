// The three ways a function tests the slot number of the request. Each
// returns the slot index (0 to 9) or, after setting returnCode
// DDESUB_RC_BAD_SLOT, -1, in
// which case the function ends at once without any DDEML call.
#ifndef RUZID_DDESUB_SLOT_CHECK_H_
#define RUZID_DDESUB_SLOT_CHECK_H_

#include <cstdint>

#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// slotNumber in 1..10 (the slot then becomes currentSlot) and the slot has
// some field set.
int CheckSlotInUse(DdeSubRequest& request);

// slotNumber in 1..10; the slot becomes currentSlot.
int CheckSlotRange(DdeSubRequest& request);

// `number` in 1..10; currentSlot is left alone. Guards the functions that do
// no test of their own.
int CheckSlotNumber(DdeSubRequest& request, uint8_t number);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_SLOT_CHECK_H_
