/*
 * Runs DDESUB on the shared work block, where callers put arguments beforehand and read answers
 * before another call overwrites them.
 */
#include "bridge/dde_call.h"

#include <cstring>

#include "bridge/module_state.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {

int32_t CallDdeSub(uint16_t functionCode) {
  ModuleState& s = State();
  std::memcpy(s.work.callerName, "RUZID   ", sizeof s.work.callerName);
  s.work.functionCode = functionCode;
  s.lastResult = DDESUB(&s.work);
  return s.lastResult;
}

}  // namespace ruzid::bridge
