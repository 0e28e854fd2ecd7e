// The bridge's one block of module state, shared by RUZID, the event
// handlers and the host's entries. Everything runs on the host's thread and
// re-enters freely, so nothing here is locked.
#ifndef RUZID_BRIDGE_MODULE_STATE_H_
#define RUZID_BRIDGE_MODULE_STATE_H_

#include <cstdint>

#include "bridge/depth_stack.h"
#include "bridge/live_record.h"
#include "bridge/server_conversations.h"
#include "bridge/trace.h"
#include "bridge/work_block.h"

namespace ruzid::bridge {

inline constexpr uint16_t kClientHandleBase = 1024;  // entry i has handle 1024 + i
inline constexpr uint16_t kServerHandleBase = 2048;  // entry i has handle 2048 + i
inline constexpr int kMaxDataItems = 6;              // buffers per request

struct ModuleState {
  bool initialised = false;  // the first call's set-up is done
  trace::TraceLevel traceLevel = trace::TraceLevel::kOff;
  bool holdEvents = false;  // "hold": form events are dropped until "resm"
  uint32_t savedHostHandle = 0;

  // Index 0 is entry 1. A free entry holds no record.
  ConversationTable clientTable;
  ConversationTable serverTable;

  // Made by the first srvr of the module's DDEML instance, never freed, and
  // forgotten when the instance ends (InstanceEnded), so that the next srvr
  // makes it again in the new instance.
  ddesub::StringHandle hszSystemTopic{};

  // Releases running now (they may nest), and how many times the module
  // forgot an ended instance's handles (InstanceEnded): a release that ends
  // the instance forgets them itself only when no open inside it did so
  // for a new instance first.
  int releasesRunning = 0;
  uint32_t instanceEnds = 0;

  // The names each server conversation was made with (server_conversations.h),
  // one entry per open conversation with the module's servers.
  KnownServerConversations serverConversations;

  // The work block of every DDESUB call, one per nesting depth of the
  // entries, read and written only by the call layer (ddesub_calls.h) and
  // kept by EntryScope.
  DepthStack<WorkBlock, StartFromOuter> work;
};

// The module's state, for the whole time the library is loaded. Every step
// of every call reaches it, so it is a plain object reached inline, not a
// function-local static behind its guard.
extern ModuleState g_moduleState;
inline ModuleState& State() {
  return g_moduleState;
}

// The module's DDEML instance has ended: a release reported no slot in use.
// Its string handles and conversations went with it, so the System topic's
// handle and the server conversations' names are forgotten.
void InstanceEnded();

// Frees every record and puts the state back as it is at load. For tests and
// fuzzers only, between cases; the library itself never calls it.
void ResetStateForTesting();

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_MODULE_STATE_H_
