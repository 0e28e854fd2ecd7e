// Closing conversations: one at a time (disc) or all at once (term, trmc and
// the host's RUZID0TERM). A close always completes and empties the entry.
#ifndef RUZID_BRIDGE_CLOSE_H_
#define RUZID_BRIDGE_CLOSE_H_

#include <cstdint>

#include "bridge/conversation.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// Closes the conversation at 0-based `index` of the client (server) table.
// Does nothing when the entry is free.
void CloseClient(int index);
void CloseServer(int index);

enum class CloseMode { kAll = 0, kOwnedBy = 1 };

// Clients first, then servers, each in table order; with kOwnedBy only the
// conversations whose ownerId equals host.ownerId (all 9 bytes).
void CloseAll(CloseMode mode, const HostContext& host);

// Gives back the string handles of the record's topic and then its service
// name in `slot`, with `role`'s name fields. The names are copied first, so
// the record may be closed meanwhile.
void FreeNameHandles(uint8_t role, uint32_t slot, const ConversationRecord& record);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CLOSE_H_
