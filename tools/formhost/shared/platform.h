// What formhost asks of the system where Windows (and Wine) and the native
// build differ. CMake compiles platform_win32.cpp or platform_posix.cpp.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_PLATFORM_H_
#define RUZID_TOOLS_FORMHOST_SHARED_PLATFORM_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/formhost/shared/service_topic.h"

namespace ruzid::formhost {

void PauseMs(uint32_t ms);
std::tm LocalTime(std::time_t seconds);

// The process's environment, as the bridge reads it (setenv, or both the C
// run-time's copy and the process's on Windows).
void SetEnvironment(const std::string& name, const std::string& value);
void ClearEnvironment(const std::string& name);

bool StandardInputIsTerminal();

// Registered clipboard formats exist only where the platform has a
// clipboard: nullopt and "" elsewhere.
std::optional<UINT> RegisteredFormat(const std::string& name);
std::string RegisteredFormatName(UINT format);

// A reference to a global atom of that name (0 where there are none), and
// its release.
uint16_t HoldAtom(const std::string& name);
void ReleaseAtom(uint16_t atom);

// Whether the partner of a running conversation is gone without a word:
// under Wine a server whose process exits sends no XTYP_DISCONNECT, but its
// DDE window goes with it. The native engine always tells: never.
bool PartnerGone(HCONV conversation);

// The services and topics that answer a wildcard connect to service (empty:
// any), as the system lists them; nullopt where the engine keeps no
// conversation information (the native build, whose applications all live
// in this process).
std::optional<std::vector<ServiceTopic>> ListedPairs(DWORD instance, const std::string& service);

// Whether DDE reaches the services of other processes.
bool ReachesOtherProcesses();

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_PLATFORM_H_
