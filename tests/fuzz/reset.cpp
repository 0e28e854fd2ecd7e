/*
 * Resets the bridge first, then DDESUB, and last the DDEML engine beneath them.
 */
#include "tests/fuzz/reset.h"

#include "bridge/module_state.h"
#include "ddesub/module_state.h"
#include "ruzid/dde.h"

namespace ruzid::fuzz {

void ResetAllModules() {
  bridge::ResetStateForTesting();
  ddesub::ResetStateForTesting();
  ddeml_reset();
}

}  // namespace ruzid::fuzz
