// The functions of DDESUB, one per function code. Each works on the caller's
// request block and returns its outcome, which the entry alone writes into
// the block's returnCode and ddeError. The
// functions that fill the data area take what the caller knows of it
// (area_fill.h), null for a block DDESUB knows nothing of. A
// function that makes a DDEML call during which callbacks may run (and call
// DDESUB again) keeps working with the slot it addressed at its start.
#ifndef RUZID_DDESUB_FUNCTIONS_H_
#define RUZID_DDESUB_FUNCTIONS_H_

#include "ddesub/area_fill.h"
#include "ddesub/outcome.h"
#include "ddesub/own_block.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// Instance slots (instance_functions.cpp).
Outcome Initialize(DdeSubRequest& request);                 // 1
Outcome UnregisterAndUninitialize(DdeSubRequest& request);  // 6
Outcome DisconnectSlot(DdeSubRequest& request);             // 18
Outcome Uninitialize(DdeSubRequest& request);               // 99

// Client transactions (client_functions.cpp).
Outcome ConnectList(DdeSubRequest& request);               // 2
Outcome AdviseStartStop(DdeSubRequest& request);           // 3, 4
Outcome Request(DdeSubRequest& request, AreaFill* known);  // 16
Outcome QueryNextServer(DdeSubRequest& request);           // 17
Outcome Disconnect(DdeSubRequest& request);                // 19
// Poke (50) and Execute (51) are inline, in send_transactions.h.

// Server, data-handle and string-handle functions (server_functions.cpp).
Outcome RegisterService(DdeSubRequest& request);                    // 5
Outcome CreateItemHandle(DdeSubRequest& request);                   // 9
Outcome FreeNameHandle(DdeSubRequest& request);                     // 10, 11, 12
Outcome CreateDataHandle(DdeSubRequest& request, AreaFill* known);  // 13
Outcome PostAdvise(DdeSubRequest& request);                         // 14
Outcome GetData(DdeSubRequest& request, BlockKnowledge* known);     // 15
Outcome CreatePairList(DdeSubRequest& request);                     // 52

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_FUNCTIONS_H_
