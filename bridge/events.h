// The bridge's DDE event handlers, RUZID0CLIENT and RUZID0SERVER, and the
// actions they take. Both entries handle every transaction type that either
// side knows, since every event of the module arrives at the handler of the
// one slot whose callback DDEML calls, whichever kind that slot is.
//
// Each action finds its conversation and item with the searches (a server
// event by the service and topic its conversation was made with,
// server_conversations.h), may call DDESUB (data, handles) and the host
// (events), and returns its answer to DDEML (EventAnswer), which the entry
// alone writes into the reply fields. A host call may re-enter RUZID and close conversations, so
// the record is held by a RecordRef made from its table position and asked
// again after every such call.
// The result of the last routine called is left as the last result, which the
// entries return.
#ifndef RUZID_BRIDGE_EVENTS_H_
#define RUZID_BRIDGE_EVENTS_H_

#include <cstdint>
#include <optional>

#include "bridge/searches.h"
#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// One DDE event as DDESUB hands it to the handler, with the flag DDESUB
// sets for XTYP_REGISTER of a service that a client slot uses.
struct DdeEvent {
  uint32_t uType = 0;  // compared whole
  uint32_t uFmt = 0;   // the clipboard format of a request, advise or poke
  ddesub::ConversationHandle hconv{};
  ddesub::StringHandle hsz1{};
  ddesub::StringHandle hsz2{};
  ddesub::DataHandle hdata{};
  bool serviceRegistered = false;
};

// The data an event brings for an item: the item's string handle and the
// data handle.
struct ItemData {
  ddesub::StringHandle hszItem{};
  ddesub::DataHandle hdata{};
};

// What a handler answers DDEML, written into DDESUB's reply fields once, as
// the entry returns: the data handle of XTYP_REQUEST, XTYP_ADVREQ and
// XTYP_WILDCONNECT, and the result. A field left empty keeps what DDESUB
// preset (or what a callback nested in the handler wrote there).
struct [[nodiscard]] EventAnswer {
  static EventAnswer Handle(ddesub::DataHandle hdata) {
    EventAnswer answer;
    answer.handle = hdata;
    return answer;
  }
  static EventAnswer Result(int32_t result) {
    EventAnswer answer;
    answer.result = result;
    return answer;
  }

  std::optional<ddesub::DataHandle> handle;
  std::optional<int32_t> result;
};

// Carries out one event by its uType (compared whole), each type by a
// handler of its own. A form's items hold text: a request, advise request,
// advise start or poke in any format but CF_TEXT is refused (no data, or 0),
// and nothing is stored or posted for it.
EventAnswer HandleDdeEvent(const DdeEvent& event);

// XTYP_ADVDATA: stores the data with every client item of the conversation
// that has the item's name, posting event 0 for each; a record whose link
// mode ignores advise data ends the walk.
void DeliverAdviseData(const ConversationItem& advised, ddesub::DataHandle hdata);

// XTYP_REGISTER of a service that client conversations use: for every
// client record of that service, in table order and each in its own slot,
// ends the slot's old conversations, connects it again, takes the record's
// hConv from the new list (none when no server answered), makes the item
// handles again (the use each item held is given back, so a later close
// leaves the counts balanced) and, when the link mode starts advise
// links, starts them again. Posts no event.
void Reconnect(ddesub::StringHandle hszService);

// XTYP_DISCONNECT: the record of the client conversation keeps no handle
// of it (no hConv) and event 3 is posted for its item 1; the record stays in
// the table.
void ReportConversationEnded(ddesub::ConversationHandle hconv);

// XTYP_UNREGISTER: event 2 for every item of every client conversation with
// that service, in table order.
void ReportServiceUnregistered(ddesub::StringHandle hszService);

// XTYP_EXECUTE on a conversation with `names`: when its mode accepts
// executes, the server record that serves them stores the command, event 4
// is posted for item 1 and the command acknowledged (DDE_FACK) when the last
// host status is 0. The result is 0 otherwise.
int32_t AcceptExecute(const ConversationNames& names, ddesub::DataHandle hdata);

// XTYP_POKE on a conversation with `names`: when the server's mode accepts
// pokes, the server item of that service, topic and name stores the data,
// event 5 is posted for it and the poke acknowledged when the last host
// status is 0; the result is 0 otherwise.
int32_t AcceptPoke(const ConversationNames& names, const ItemData& poked);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_EVENTS_H_
