// Closing conversations on request: one of either side ("disc"), every one
// at once ("term", "trmc" and the host's RUZID0TERM). Each side's close
// itself is CloseClient or CloseServer.
#ifndef RUZID_BRIDGE_CLOSING_H_
#define RUZID_BRIDGE_CLOSING_H_

#include <cstdint>

#include "bridge/call.h"
#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// "disc": closes the conversation the request's handle names; a handle below
// 2048 (all 32 bits compared) names a client conversation, any other a
// server conversation.
Outcome Disconnect(const Call& call);

enum class CloseMode { kAll = 0, kOwnedBy = 1 };

// Clients first, then servers, each in table order; with kOwnedBy only the
// conversations whose ownerId equals host.ownerId (all 9 bytes).
void CloseAll(CloseMode mode, const HostContext& host);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CLOSING_H_
