// The operations that the dispatcher runs, one per function code (the
// shutdown ones are in close.h, "filt" in filter.h). Each reports through
// the request's returnCode only.
#ifndef RUZID_BRIDGE_OPERATIONS_H_
#define RUZID_BRIDGE_OPERATIONS_H_

#include "bridge/call.h"

namespace ruzid::bridge {

// Client side.
void OpenClient(const Call& call);                // "clnt"
void ReceiveAdvised(const Call& call);            // "recv"
void RequestValues(const Call& call);             // "rqst"
void SendValues(const Call& call, bool execute);  // "poke", "xqt "

// Either side, chosen by the whole 32-bit handle against 2048.
void Disconnect(const Call& call);  // "disc"

// Server side.
void OpenServer(const Call& call);    // "srvr"
void UpdateValues(const Call& call);  // "updt"
void ReadPoked(const Call& call);     // "prqs"
void ReadExecuted(const Call& call);  // "xrqs"

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_OPERATIONS_H_
