// RUZID, the form's entry: the first-call set-up, the trace lines of the
// request and its result, the dispatch, and the one writer of the outcome
// into the form's request.
#include <optional>

#include "bridge/call.h"
#include "bridge/conversation_open.h"
#include "bridge/ddesub_calls.h"
#include "bridge/dispatcher.h"
#include "bridge/host/host_requests.h"
#include "bridge/host/last_result.h"
#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "bridge/registration.h"
#include "bridge/trace.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {
namespace {

// The operating-system type codes the host may report that are accepted.
constexpr uint8_t kOsTypeA = 5;
constexpr uint8_t kOsTypeB = 131;

// The first-call set-up: the platform check, the registration of RUZID0TERM,
// the tables, the saved host handle and the trace level; nothing once the
// module is initialised. RUZID_UNSUPPORTED_OS when the platform is refused;
// then nothing else was touched (no registration, no trace, initialised
// stays 0 so the next call checks again). A host without GxOsInfo is taken
// as the platform of this build. Out of line and cold: it runs once.
[[gnu::noinline, gnu::cold]] Outcome Initialise(const HostContext& host) {
  ModuleState& s = State();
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
  s.initialised = true;
  trace::ReadTraceLevel();
  return {};
}
Outcome EnsureInitialised(const HostContext& host) {
  if (State().initialised) return {};
  return Initialise(host);
}

// The one place that writes an outcome into the form's request block: the
// block of the RUZID call that ran the operation, once it is over.
void ReportOutcome(BridgeRequest& request, const Outcome& outcome) {
  request.returnCode = static_cast<uint16_t>(outcome.code);
  if (outcome.count) request.count = *outcome.count;
  if (outcome.handle) request.handle = *outcome.handle;
}

// Runs the open `code` names ("clnt" or "srvr") and reports it, with the
// result trace line. Out of line: a form opens a conversation once, and
// the calls it makes again and again are the others.
[[gnu::noinline]] void RunOpenRequest(uint32_t code, const Call& call) {
  BridgeRequest& request = call.request;
  const Opened done = RunOpen(code, call);
  ReportOutcome(request, done.outcome);
  if (State().traceLevel == trace::TraceLevel::kOff) return;
  trace::WriteResultLine(request.functionCode, done.outcome.code);
  // The host, shown the result line, may have closed the conversation that
  // this call opened; then the call reports it as not opened, and the result
  // line is written again, so that the last one shows what the caller gets.
  // That second line cannot change the outcome again.
  if (!done.record) return;
  if (const std::optional<Outcome> lost = LostOpen(done.outcome, *done.record)) {
    ReportOutcome(request, *lost);
    trace::WriteResultLine(request.functionCode, lost->code);
  }
}

// Runs the request's operation and reports it, with the result trace line.
// Inlined into RUZID, its one caller.
[[gnu::always_inline]] inline void RunRequest(const Call& call) {
  BridgeRequest& request = call.request;
  // Level 0, the usual case, writes no line at all.
  if (State().traceLevel != trace::TraceLevel::kOff) trace::WriteRequestLine(request.functionCode);
  const uint32_t code = CodeKey(request.functionCode);
  // The opens are asked for last: a form opens a conversation once and then
  // calls the other operations again and again.
  std::optional<Outcome> operated = RunOperation(code, call);
  if (!operated && !OpensConversation(code)) operated = Outcome(RUZID_UNKNOWN_FUNCTION);
  if (operated) {
    ReportOutcome(request, *operated);
    if (State().traceLevel != trace::TraceLevel::kOff) {
      trace::WriteResultLine(request.functionCode, operated->code);
    }
    return;
  }
  RunOpenRequest(code, call);
}

}  // namespace
}  // namespace ruzid::bridge

extern "C" RUZID_API int32_t RUZID_CDECL RUZID(HostContext* host, BridgeRequest* request,
                                               void* itemTable, void* buffer1, void* buffer2,
                                               void* buffer3, void* buffer4, void* buffer5,
                                               void* buffer6) {
  using ruzid::bridge::Outcome;
  try {
    const ruzid::bridge::dde::EntryScope scope;
    // Without a request there is nowhere to report anything.
    if (request == nullptr) return 0;
    if (host == nullptr) {
      ruzid::bridge::ReportOutcome(*request, Outcome(RUZID_MISSING_PARAMETER));
      return 0;
    }
    if (const Outcome set = ruzid::bridge::EnsureInitialised(*host); !set.Ok()) {
      ruzid::bridge::ReportOutcome(*request, set);
      return ruzid::host::LastResult();
    }
    ruzid::bridge::RunRequest(
        {*host, *request, itemTable, {buffer1, buffer2, buffer3, buffer4, buffer5, buffer6}});
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}
