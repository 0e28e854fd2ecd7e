// The first-call set-up of RUZID: the platform check, the registration of
// RUZID0TERM, the tables, the saved host handle and the trace level.
#ifndef RUZID_BRIDGE_INITIALISATION_H_
#define RUZID_BRIDGE_INITIALISATION_H_

#include <cstdint>

#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// The operating-system type codes the host may report that are accepted.
inline constexpr uint8_t kOsTypeA = 5;
inline constexpr uint8_t kOsTypeB = 131;

// Runs the set-up when the module is not yet initialised. RUZID_UNSUPPORTED_OS
// when the platform is refused; then nothing else was touched (no
// registration, no trace, initialised stays 0 so the next call checks
// again). A host without GxOsInfo is taken as the platform of this build.
Outcome EnsureInitialised(const HostContext& host);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_INITIALISATION_H_
