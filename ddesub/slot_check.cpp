#include "ddesub/slot_check.h"

namespace ruzid::ddesub {

Found<SlotIndex> CheckSlotNumber(uint8_t number) {
  if (number == 0 || number > kSlotCount) {
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  }
  return Found<SlotIndex>::Of(SlotIndex{static_cast<uint8_t>(number - 1)});
}

Found<SlotIndex> CheckSlotInUse(SlotIndex index) {
  if (!State().Slot(index).AnyFieldSet()) {
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  }
  return Found<SlotIndex>::Of(index);
}

void MakeCurrent(SlotIndex index) {
  State().currentSlot = index;
}

}  // namespace ruzid::ddesub
