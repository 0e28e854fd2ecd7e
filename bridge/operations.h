// The operations that the dispatcher runs, one per function code (the
// shutdown ones are in close.h, "filt" in filter.h). Each reports through
// the request's returnCode only. The two opens also give back the record
// they made, so that the end of the call can ask whether it is still there.
#ifndef RUZID_BRIDGE_OPERATIONS_H_
#define RUZID_BRIDGE_OPERATIONS_H_

#include <optional>

#include "bridge/call.h"
#include "bridge/live_record.h"

namespace ruzid::bridge {

// Client side.
// "clnt"; the reference to the new record, nullopt when none was made.
std::optional<RecordRef> OpenClient(const Call& call);
void ReceiveAdvised(const Call& call);  // "recv"
void RequestValues(const Call& call);   // "rqst"
// What "poke" and "xqt " send.
enum class Sending : uint8_t { kPoke, kExecute };
void SendValues(const Call& call, Sending sending);  // "poke", "xqt "

// Either side, chosen by the whole 32-bit handle against 2048.
void Disconnect(const Call& call);  // "disc"

// Server side.
// "srvr"; the new record, as for OpenClient.
std::optional<RecordRef> OpenServer(const Call& call);
void UpdateValues(const Call& call);  // "updt"
void ReadPoked(const Call& call);     // "prqs"
void ReadExecuted(const Call& call);  // "xrqs"

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_OPERATIONS_H_
