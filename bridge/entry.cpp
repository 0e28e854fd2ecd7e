// RUZID, the form's entry.
#include <optional>

#include "bridge/call.h"
#include "bridge/conversation_open.h"
#include "bridge/ddesub_calls.h"
#include "bridge/dispatcher.h"
#include "bridge/host/last_result.h"
#include "bridge/initialisation.h"
#include "bridge/module_state.h"
#include "bridge/trace.h"
#include "ruzid/bridge.h"

using ruzid::bridge::State;

extern "C" RUZID_API int32_t RUZID_CDECL RUZID(HostContext* host, BridgeRequest* request,
                                               void* itemTable, void* buffer1, void* buffer2,
                                               void* buffer3, void* buffer4, void* buffer5,
                                               void* buffer6) {
  try {
    const ruzid::bridge::dde::EntryScope scope;
    // Without a request there is nowhere to report anything.
    if (request == nullptr) return 0;
    if (host == nullptr) {
      request->returnCode = RUZID_MISSING_PARAMETER;
      return 0;
    }
    if (!ruzid::bridge::EnsureInitialised(*host, *request)) return ruzid::host::LastResult();
    // Level 0, the usual case, writes no line at all.
    if (State().traceLevel != 0) ruzid::bridge::trace::WriteRequestLine(request->functionCode);
    const ruzid::bridge::Call call{
        *host, *request, itemTable, {buffer1, buffer2, buffer3, buffer4, buffer5, buffer6}};
    const std::optional<ruzid::bridge::RecordRef> opened = ruzid::bridge::Dispatch(call);
    if (State().traceLevel != 0) {
      ruzid::bridge::trace::WriteResultLine(request->functionCode, request->returnCode);
      // The host, shown the result line, may have closed the conversation
      // that this call opened; then the call reports it as not opened, and
      // the result line is written again, so that the last one shows what
      // the caller gets. That second line cannot change the outcome again.
      if (opened && ruzid::bridge::FinishOpen(*request, *opened)) {
        ruzid::bridge::trace::WriteResultLine(request->functionCode, request->returnCode);
      }
    }
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}
