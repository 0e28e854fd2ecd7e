/*
 * Clears the module's state in two degrees: the end of a DDEML instance forgets the string handle
 * and conversation names that went with it and leaves the records in their tables, while the test
 * reset empties the tables too.
 */
#include "bridge/module_state.h"

#include "bridge/allocation.h"
#include "bridge/host/host_requests.h"
#include "bridge/host/last_result.h"
#include "bridge/server_conversations.h"

namespace ruzid::bridge {

ModuleState g_moduleState;

void InstanceEnded() {
  ++State().instanceEnds;
  State().hszSystemTopic = ddesub::kNoString;
  ForgetEveryServerConversation(State().serverConversations);
}

void ResetStateForTesting() {
  ModuleState& s = State();
  // Reset moves each generation on instead of back to 0, so a RecordRef kept from an earlier case
  // names nothing.
  for (auto& entry : s.clientTable) entry.Reset();
  for (auto& entry : s.serverTable) entry.Reset();
  s.initialised = false;
  s.traceLevel = trace::TraceLevel::kOff;
  s.holdEvents = false;
  s.savedHostHandle = 0;
  s.hszSystemTopic = ddesub::kNoString;
  s.releasesRunning = 0;
  s.instanceEnds = 0;
  ForgetEveryServerConversation(s.serverConversations);
  s.work.ResetForTesting();
  host::ResetCallBlocksForTesting();
  host::RecordResult(0);
  FailAllocationsForTesting({});
}

}  // namespace ruzid::bridge
