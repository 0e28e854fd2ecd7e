/*
 * Defines the shared module state, its reset and the slot test on every field.
 */
#include "ddesub/module_state.h"

namespace ruzid::ddesub {

bool InstanceSlot::AnyFieldSet() const {
  // A slot with idInst 0 but a leftover conversation still yields true.
  return idInst != 0 || role != 0 || initFlags != 0 || callback != nullptr || eventHandler != 0 ||
         hszService != 0 || hszTopic != 0 || lastResult != 0 || conversation != 0 ||
         hasConvList != ConvListKind::kSingleConversation;
}

constinit ModuleState g_moduleState{};

void ResetStateForTesting() {
  // Overwrites sharedInst without ending that instance.
  State() = ModuleState{};
}

}  // namespace ruzid::ddesub
