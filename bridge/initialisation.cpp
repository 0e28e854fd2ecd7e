#include "bridge/initialisation.h"

#include <optional>

#include "bridge/host/host_requests.h"
#include "bridge/module_state.h"
#include "bridge/registration.h"
#include "bridge/trace.h"

namespace ruzid::bridge {

Outcome EnsureInitialised(const HostContext& host) {
  ModuleState& s = State();
  if (s.initialised != 0) return {};
  // The entry's function result is that of the last routine it called, here
  // GxOsInfo, also when the platform is refused.
  const std::optional<uint8_t> os = host::QueryOsType();
  if (os && *os != kOsTypeA && *os != kOsTypeB) {
    return Outcome(RUZID_UNSUPPORTED_OS);
  }
  // The tables are emptied before the host is called: a host that calls
  // RUZID from inside the registration keeps what that call opened.
  for (auto& entry : s.clientTable) entry.Reset();
  for (auto& entry : s.serverTable) entry.Reset();
  // Registered before the trace level is read, so this one is never traced.
  RegisterTerm();
  s.savedHostHandle = host.hostHandle;
  s.initialised = 1;
  trace::ReadTraceLevel();
  return {};
}

}  // namespace ruzid::bridge
