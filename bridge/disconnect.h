// "disc": closes one conversation of either side.
#ifndef RUZID_BRIDGE_DISCONNECT_H_
#define RUZID_BRIDGE_DISCONNECT_H_

#include "bridge/call.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// The side is chosen by the whole 32-bit handle against 2048.
Outcome Disconnect(const Call& call);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DISCONNECT_H_
