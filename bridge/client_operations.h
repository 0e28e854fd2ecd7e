// The client side's operations: "clnt", "recv", "rqst", "poke", "xqt " and
// closing a client conversation. Each returns its outcome and leaves the
// request as it found it; the open also gives back the record it made, so
// that the end of the call can ask whether it is still there.
#ifndef RUZID_BRIDGE_CLIENT_OPERATIONS_H_
#define RUZID_BRIDGE_CLIENT_OPERATIONS_H_

#include <cstdint>
#include <optional>

#include "bridge/call.h"
#include "bridge/live_record.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// "clnt"; the reference to the new record, nullopt when none was made.
Opened OpenClient(const Call& call);
Outcome ReceiveAdvised(const Call& call);  // "recv"
Outcome RequestValues(const Call& call);   // "rqst"
// What "poke" and "xqt " send.
enum class Sending : uint8_t { kPoke, kExecute };
Outcome SendValues(const Call& call, Sending sending);  // "poke", "xqt "

// Closes the conversation at 0-based `index` of the client table. Does
// nothing when the entry is free; a close always completes and empties it.
void CloseClient(int index);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CLIENT_OPERATIONS_H_
