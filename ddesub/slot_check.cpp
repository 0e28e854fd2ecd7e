/*
 * Refuses a slot with no field set, leaving the range test to CheckSlotNumber.
 */
#include "ddesub/slot_check.h"

namespace ruzid::ddesub {

Found<SlotIndex> CheckSlotInUse(SlotIndex index) {
  if (!State().Slot(index).AnyFieldSet()) {
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  }
  return Found<SlotIndex>::Of(index);
}

}  // namespace ruzid::ddesub
