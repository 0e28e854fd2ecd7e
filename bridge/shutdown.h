// Closing every conversation at once ("term", "trmc" and the host's
// RUZID0TERM), and the name handles that every close gives back.
#ifndef RUZID_BRIDGE_SHUTDOWN_H_
#define RUZID_BRIDGE_SHUTDOWN_H_

#include <cstdint>

#include "bridge/conversation.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

enum class CloseMode { kAll = 0, kOwnedBy = 1 };

// Clients first, then servers, each in table order; with kOwnedBy only the
// conversations whose ownerId equals host.ownerId (all 9 bytes).
void CloseAll(CloseMode mode, const HostContext& host);

// Gives back the string handles of the record's topic and then its service
// name in `slot`, with `role`'s name fields. The names are copied first, so
// the record may be closed meanwhile.
void FreeNameHandles(uint8_t role, uint32_t slot, const ConversationRecord& record);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SHUTDOWN_H_
