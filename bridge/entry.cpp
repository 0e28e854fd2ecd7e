// RUZID, the form's entry.
#include <optional>

#include "bridge/call.h"
#include "bridge/conversation_open.h"
#include "bridge/ddesub_calls.h"
#include "bridge/dispatcher.h"
#include "bridge/host/last_result.h"
#include "bridge/initialisation.h"
#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "bridge/trace.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {
namespace {

// The one place that writes an outcome into the form's request block: the
// block of the RUZID call that ran the operation, once it is over.
void ReportOutcome(BridgeRequest& request, const Outcome& outcome) {
  request.returnCode = outcome.code;
  if (outcome.count) request.count = *outcome.count;
  if (outcome.handle) request.handle = *outcome.handle;
}

// Runs the request's operation and reports it, with the result trace line.
void RunRequest(const Call& call) {
  BridgeRequest& request = call.request;
  // Level 0, the usual case, writes no line at all.
  if (State().traceLevel != 0) trace::WriteRequestLine(request.functionCode);
  const Opened done = Dispatch(call);
  ReportOutcome(request, done.outcome);
  if (State().traceLevel == 0) return;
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
