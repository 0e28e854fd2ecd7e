#include "ddesub/module_state.h"

namespace ruzid::ddesub {

bool InstanceSlot::AnyFieldSet() const {
  return idInst != kNoInstance || role != 0 || initFlags != 0 || callback != nullptr ||
         eventHandler != 0 || hszService != kNoString || hszTopic != kNoString || lastResult != 0 ||
         conversation != 0 || hasConvList != ConvListKind::kSingleConversation;
}

constinit ModuleState g_moduleState{};

void ResetStateForTesting() {
  // Overwrites sharedInst without ending that instance.
  State() = ModuleState{};
}

}  // namespace ruzid::ddesub
