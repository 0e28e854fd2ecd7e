// The bridge's DDE event handlers, RUZID0CLIENT and RUZID0SERVER, and the
// actions they take. Both entries handle every transaction type that either
// side knows, since every event of the module arrives at the handler of the
// one slot whose callback DDEML calls, whichever kind that slot is.
//
// Each action finds its conversation and item with the searches (a server
// event by the service and topic its conversation was made with,
// server_conversations.h), may call
// DDESUB (data, handles) and the host (events), and answers DDEML through the
// reply fields. A host call may re-enter RUZID and close conversations, so
// the record is held by a RecordRef made from its table position and asked
// again after every such call.
// The result of the last routine called is left as the last result, which the
// entries return.
#ifndef RUZID_BRIDGE_EVENTS_H_
#define RUZID_BRIDGE_EVENTS_H_

#include <cstdint>

#include "bridge/searches.h"
#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// One DDE event as DDESUB hands it to the handler.
struct DdeEvent {
  uint32_t uType = 0;  // compared whole
  uint32_t uFmt = 0;   // the clipboard format of a request, advise or poke
  uint32_t hconv = 0;
  uint32_t hsz1 = 0;
  uint32_t hsz2 = 0;
  uint32_t hdata = 0;
};

// The data an event brings for an item: the item's string handle and the
// data handle.
struct ItemData {
  uint32_t hszItem = 0;
  uint32_t hdata = 0;
};

// The reply fields that DDESUB hands the handler.
struct EventReply {
  uint8_t serviceRegistered = 0;  // in: XTYP_REGISTER of a service a client slot uses
  uint32_t* replyHandle;          // out: the data handle of XTYP_REQUEST, XTYP_ADVREQ and
                                  // XTYP_WILDCONNECT
  int32_t* replyResult;           // in/out: preset by DDESUB, returned to DDEML
};

// Carries out one event by its uType (compared whole). A form's items hold
// text: a request, advise request, advise start or poke in any format but
// CF_TEXT is refused (no data, or 0), and nothing is stored or posted for it.
void HandleDdeEvent(const DdeEvent& event, EventReply& reply);

// XTYP_ADVDATA: stores the data with every client item of the conversation
// that has the item's name, posting event 0 for each; a record whose link
// mode ignores advise data ends the walk.
void DeliverAdviseData(const ConversationItem& advised, uint32_t hdata);

// XTYP_REGISTER of a service that client conversations use: for every
// client record of that service, in table order and each in its own slot,
// ends the slot's old conversations, connects it again, takes the record's
// hConv from the new list (0 when no server answered), makes the item
// handles again (the use each item held is given back, so a later close
// leaves the counts balanced) and, when the link mode starts advise
// links, starts them again. Posts no event.
void Reconnect(uint32_t hszService);

// XTYP_DISCONNECT: the record of the client conversation keeps no handle
// of it (hConv 0) and event 3 is posted for its item 1; the record stays in
// the table.
void ReportConversationEnded(uint32_t hconv);

// XTYP_UNREGISTER: event 2 for every item of every client conversation with
// that service, in table order.
void ReportServiceUnregistered(uint32_t hszService);

// XTYP_EXECUTE on a conversation with `names`: when its mode accepts
// executes, the server record that serves them stores the command, event 4 is posted for
// item 1 and the command acknowledged when the last host status is 0.
// *replyResult is 0 otherwise.
void AcceptExecute(const ConversationNames& names, uint32_t hdata, int32_t* replyResult);

// XTYP_POKE on a conversation with `names`: when the server's mode accepts
// pokes, the server item of that service, topic and name stores the data, event 5 is posted
// for it and the poke acknowledged when the last host status is 0.
void AcceptPoke(const ConversationNames& names, const ItemData& poked, int32_t* replyResult);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_EVENTS_H_
