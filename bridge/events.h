// The bridge's DDE event handlers, RUZID0CLIENT and RUZID0SERVER, and the
// actions they take. Both entries handle every transaction type that either
// side knows, since every event of the module arrives at the handler of the
// one slot whose callback DDEML calls, whichever kind that slot is.
//
// Each action finds its conversation and item with the searches, may call
// DDESUB (data, handles) and the host (events), and answers DDEML through the
// reply fields. A host call may re-enter RUZID and close conversations, so
// the record is held by a RecordRef made from its table position and asked
// again after every such call.
// The result of the last routine called is left in lastResult, which the
// entries return.
#ifndef RUZID_BRIDGE_EVENTS_H_
#define RUZID_BRIDGE_EVENTS_H_

#include <cstdint>

namespace ruzid::bridge {

// The reply fields that DDESUB hands the handler.
struct EventReply {
  uint8_t serviceRegistered = 0;  // in: XTYP_REGISTER of a service a client slot uses
  uint32_t* replyHandle;          // out: the data handle of XTYP_REQUEST/XTYP_ADVREQ
  int32_t* replyResult;           // in/out: preset by DDESUB, returned to DDEML
};

// Carries out one event by its uType (compared whole).
void HandleDdeEvent(uint32_t uType, uint32_t hconv, uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                    EventReply& reply);

// XTYP_ADVDATA: stores the data with every client item of the conversation
// that has the item's name, posting event 0 for each; a record with
// linkMode 1 ends the walk.
void DeliverAdviseData(uint32_t hconv, uint32_t hszItem, uint32_t hdata);

// XTYP_REGISTER of a service a client conversation uses: connects its slot
// again, makes the item handles again (the use each item held is given back,
// so a later close leaves the counts balanced), takes the record's hConv
// from the new list when one came, and with linkMode 0 starts the advise
// links again. Posts no event.
void Reconnect(uint32_t hszService);

// XTYP_DISCONNECT: event 3 for item 1 of the client conversation; the record
// stays in the table.
void ReportConversationEnded(uint32_t hconv);

// XTYP_UNREGISTER: event 2 for every item of the first client conversation
// with that service.
void ReportServiceUnregistered(uint32_t hszService);

// XTYP_EXECUTE: with linkMode bit 1 stores the command with the server
// record, posts event 4 for item 1 and acknowledges when the last host
// status is 0. *replyResult is 0 otherwise.
void AcceptExecute(uint32_t hszTopic, uint32_t hszService, uint32_t hdata, int32_t* replyResult);

// XTYP_POKE: with linkMode bit 2 stores the data with the server item, posts
// event 5 for it and acknowledges when the last host status is 0.
void AcceptPoke(uint32_t hszTopic, uint32_t hszItem, uint32_t hdata, int32_t* replyResult);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_EVENTS_H_
