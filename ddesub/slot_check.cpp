#include "ddesub/slot_check.h"

#include "ddesub/module_state.h"

namespace ruzid::ddesub {

Found<int> CheckSlotNumber(uint8_t number) {
  if (number == 0 || number > kSlotCount) return Found<int>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  return Found<int>::Of(number - 1);
}

Found<int> CheckSlotInUse(int index) {
  if (!State().slots[index].AnyFieldSet()) return Found<int>::None(DdeSubCode::DDESUB_RC_BAD_SLOT);
  return Found<int>::Of(index);
}

void MakeCurrent(int index) {
  State().currentSlot = index;
}

}  // namespace ruzid::ddesub
