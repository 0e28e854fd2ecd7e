// The server side's operations: "srvr", "updt", "prqs", "xrqs" and closing a
// server conversation. Each returns its outcome and leaves the request as it
// found it; the open also gives back the record it made, as OpenClient does.
#ifndef RUZID_BRIDGE_SERVER_OPERATIONS_H_
#define RUZID_BRIDGE_SERVER_OPERATIONS_H_

#include <optional>

#include "bridge/call.h"
#include "bridge/live_record.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// "srvr"; the reference to the new record, nullopt when none was made.
Opened OpenServer(const Call& call);
Outcome UpdateValues(const Call& call);  // "updt"
Outcome ReadPoked(const Call& call);     // "prqs"
Outcome ReadExecuted(const Call& call);  // "xrqs"

// Closes the conversation at 0-based `index` of the server table. Does
// nothing when the entry is free; a close always completes and empties it.
void CloseServer(int index);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SERVER_OPERATIONS_H_
