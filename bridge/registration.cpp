/*
 * Hands the bridge's update and term entries to the host's registration routine; both update calls
 * share one helper that may trace first, while the term call goes straight to the host.
 */
#include "bridge/registration.h"

#include "bridge/host/host_requests.h"
#include "bridge/module_state.h"
#include "bridge/trace.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {
namespace {

void RegisterTraced(uint8_t code, uint32_t value, RuzidHostEntry entry, const char* name) {
  if (State().traceLevel >= trace::TraceLevel::kRequests)
    trace::ShowLine(trace::RegistrationLine({code, value, name}));
  host::RegisterEntry(code, value, entry);
}

}  // namespace

void RegisterUpdate(uint32_t target) {
  // Registering and withdrawing pass the same entry and name, so the code alone tells them apart.
  RegisterTraced(host::kRegisterUpdate, target, &RUZID0UPDATE, "ruzid-update");
}

void WithdrawUpdate(uint32_t target) {
  RegisterTraced(host::kWithdrawUpdate, target, &RUZID0UPDATE, "ruzid-update");
}

void RegisterTerm() {
  host::RegisterEntry(host::kRegisterTerm, 0, &RUZID0TERM);
}

}  // namespace ruzid::bridge
