// The host run-time's three routines, as this process has them.
//
// By default each routine is found by name in the running process the first
// time it is needed (dlsym(RTLD_DEFAULT) on Linux; on Windows GetProcAddress
// over the process's modules, the executable first). ruzid_bind_host()
// replaces the lookup with explicit routines, and ruzid_bind_host(NULL)
// returns to it. A null routine means the host has none.
#ifndef RUZID_BRIDGE_HOST_HOST_ROUTINES_H_
#define RUZID_BRIDGE_HOST_HOST_ROUTINES_H_

#include "ruzid/host.h"

namespace ruzid::host {

// The routines to call now. Never fails; absent routines are null.
const RuzidHostRoutines& Routines();

}  // namespace ruzid::host

#endif  // RUZID_BRIDGE_HOST_HOST_ROUTINES_H_
