#include "bridge/initialisation.h"

#include <optional>

#include "bridge/host/host_requests.h"
#include "bridge/module_state.h"
#include "bridge/registration.h"
#include "bridge/return_codes.h"
#include "bridge/trace.h"

namespace ruzid::bridge {

bool EnsureInitialised(const HostContext& host, BridgeRequest& request) {
  ModuleState& s = State();
  if (s.initialised != 0) return true;
  int32_t result = 0;
  const std::optional<uint8_t> os = host::QueryOsType(&result);
  if (os && *os != kOsTypeA && *os != kOsTypeB) {
    request.returnCode = rc::kUnsupportedOs;
    return false;
  }
  s.lastResult = result;
  // Registered before the trace level is read, so this one is never traced.
  RegisterTerm();
  s.savedHostHandle = host.hostHandle;
  for (auto& entry : s.clientTable) entry.reset();
  for (auto& entry : s.serverTable) entry.reset();
  s.initialised = 1;
  trace::ReadTraceLevel();
  return true;
}

}  // namespace ruzid::bridge
