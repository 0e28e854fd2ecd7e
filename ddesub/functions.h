// The functions of DDESUB, one per function code. Each works on the caller's
// request block; the dispatcher has cleared returnCode and ddeError. The
// functions that fill the data area take what the caller knows of it
// (area_fill.h), null for a block DDESUB knows nothing of. A
// function that makes a DDEML call during which callbacks may run (and call
// DDESUB again) keeps working with the slot it addressed at its start.
#ifndef RUZID_DDESUB_FUNCTIONS_H_
#define RUZID_DDESUB_FUNCTIONS_H_

#include "ddesub/area_fill.h"
#include "ddesub/own_block.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// Instance slots (instance_functions.cpp).
void Initialize(DdeSubRequest& request);                 // 1
void UnregisterAndUninitialize(DdeSubRequest& request);  // 6
void DisconnectSlot(DdeSubRequest& request);             // 18
void Uninitialize(DdeSubRequest& request);               // 99

// Client transactions (client_functions.cpp).
void ConnectList(DdeSubRequest& request);               // 2
void AdviseStartStop(DdeSubRequest& request);           // 3, 4
void Request(DdeSubRequest& request, AreaFill* known);  // 16
void QueryNextServer(DdeSubRequest& request);           // 17
void Disconnect(DdeSubRequest& request);                // 19
void Poke(DdeSubRequest& request);                      // 50
void Execute(DdeSubRequest& request);                   // 51

// Server, data-handle and string-handle functions (server_functions.cpp).
void RegisterService(DdeSubRequest& request);                    // 5
void CreateItemHandle(DdeSubRequest& request);                   // 9
void FreeNameHandle(DdeSubRequest& request);                     // 10, 11, 12
void CreateDataHandle(DdeSubRequest& request, AreaFill* known);  // 13
void PostAdvise(DdeSubRequest& request);                         // 14
void GetData(DdeSubRequest& request, BlockKnowledge* known);     // 15
void CreatePairList(DdeSubRequest& request);                     // 52

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_FUNCTIONS_H_
