/*
 * The checks nest, so a number becomes an index in one place and a failure passes up as -1.
 */
#include "ddesub/slot_check.h"

#include "ddesub/module_state.h"

namespace ruzid::ddesub {

int CheckSlotNumber(DdeSubRequest& request, uint8_t number) {
  if (number == 0 || number > kSlotCount) {
    request.returnCode = DDESUB_RC_BAD_SLOT;
    return -1;
  }
  return number - 1;
}

int CheckSlotRange(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  // Stays set even when CheckSlotInUse then rejects the slot for having no field set.
  if (index >= 0) State().currentSlot = index;
  return index;
}

int CheckSlotInUse(DdeSubRequest& request) {
  const int index = CheckSlotRange(request);
  if (index < 0) return -1;
  if (!State().slots[index].AnyFieldSet()) {
    request.returnCode = DDESUB_RC_BAD_SLOT;
    return -1;
  }
  return index;
}

}  // namespace ruzid::ddesub
