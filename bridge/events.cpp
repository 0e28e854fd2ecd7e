#include "bridge/events.h"

#include <optional>

#include "bridge/ddesub_calls.h"
#include "bridge/host/host_requests.h"
#include "bridge/host/last_result.h"
#include "bridge/item_data.h"
#include "bridge/live_record.h"
#include "bridge/module_state.h"
#include "bridge/record_values.h"
#include "bridge/searches.h"
#include "bridge/server_answers.h"
#include "ruzid/bridge.h"
#include "ruzid/dde.h"

namespace ruzid::bridge {
namespace {

// The names an event carries: DDEML gives the topic in hsz1 and the service
// in hsz2 (none where the event has none).
ConversationNames NamesOf(const DdeEvent& event) {
  return ConversationNames{event.hsz2, event.hsz1};
}

// The topic alone, any service: the events whose hsz2 is the item.
ConversationNames TopicOf(const DdeEvent& event) {
  return ConversationNames{ddesub::kNoString, event.hsz1};
}

constexpr int32_t kAcknowledged = DDE_FACK;

// An execute or poke is taken only whole: a command cut to the area would
// be run as something its sender never sent.
bool FitsTheArea(const dde::ReceivedData& data) {
  return data.textLength <= DDESUB_DATA_SIZE;
}

// What a form event tells of the item it is for.
struct EventItem {
  dde::StringHandle hszItem;
  uint32_t eventObject;
  uint32_t eventTarget;
};

template <typename Item>
EventItem ItemFacts(const Item& item) {
  return EventItem{item.hszItem, item.eventObject, item.eventTarget};
}

// Posts event `eventType` for item `itemNumber` (1-based) of `record`:
// nothing while holdEvents is set (the event is lost, not kept), nothing for
// an item without an eventTarget or beyond the record's items; otherwise host
// request 1008 with the item's eventObject and eventTarget, the record's
// hostHandle and userValue, the item number and the item's hszItem.
// Returns what the host answered, or nullopt when no request was made.
// The host may call RUZID from inside the request and close `record`; the
// caller must not touch `record` afterwards without asking its RecordRef.
std::optional<host::HostAnswer> PostItemEvent(const ConversationRecord& record, uint16_t eventType,
                                              int itemNumber) {
  if (State().holdEvents) return std::nullopt;
  if (itemNumber < 1 || itemNumber > RegisteredItems(record)) return std::nullopt;
  const size_t k = static_cast<size_t>(itemNumber - 1);
  const EventItem item = record.Kind() == Side::kServer ? ItemFacts(record.Server().items[k])
                                                        : ItemFacts(record.Client().items[k]);
  if (item.eventTarget == 0) return std::nullopt;
  // Everything is copied out of the record before the call: the host may
  // close the conversation from inside it.
  const host::FormEvent event{
      record.hostHandle,          item.eventObject, item.eventTarget,
      record.userValue,           eventType,        static_cast<uint16_t>(itemNumber),
      ddesub::Field(item.hszItem)};
  return host::PostEvent(event);
}

// Item `number` (1-based) of the client record, if the record is still there
// and the advise search would still match it.
ClientItem* AdviseItemStillThere(const RecordRef& record, int number,
                                 const ConversationItem& advised) {
  if (!record || record->Client().hConv != advised.hconv || number > RegisteredItems(*record)) {
    return nullptr;
  }
  ClientItem& item = record->Client().items[static_cast<size_t>(number - 1)];
  return item.hszItem == advised.hszItem ? &item : nullptr;
}

// The reply after the event was posted: it follows the host's answer to the
// event, or, when no event was posted, the last host call before it at this
// entry's depth. Calls nested in the event answer in blocks of their own, so
// they never decide it. A host that calls RUZID from inside the event can
// make DDEML run callbacks nested in this one, which write the module's one
// reply field; so the reply is decided after the call and written by the
// entry as it returns.
int32_t Acknowledge(const std::optional<host::HostAnswer>& posted) {
  const host::HostAnswer answer = posted ? *posted : host::LastAnswer();
  return answer.status == 0 ? kAcknowledged : 0;
}

// After each call of a reconnect or an unregistration's events: the record is
// still there and still a client of the service concerned.
bool StillOfService(const LiveRecord& record, dde::StringHandle hszService) {
  return record && record->hszService == hszService;
}

// Connects the slot of the client record `record` again, as Reconnect
// describes. Its old conversations are ended first: a server that withdrew
// its name without ending them would otherwise keep feeding the record, and
// they would outlive its close.
void ReconnectRecord(const RecordRef& record, dde::StringHandle hszService) {
  const dde::SlotNumber slot = record->slotNumber;
  constexpr Side kRole = Side::kClient;

  const LiveRecord ended = AfterCall(record, [&] { dde::DisconnectSlot(slot); });
  if (!StillOfService(ended, hszService)) {
    return;
  }
  ended->Client().hConv = ddesub::kNoConversation;
  // The record's hConv follows the new list, so that requests, pokes and
  // executes reach the new conversation and its advise data and end are
  // found; no new conversation leaves it 0.
  const Live<dde::ConversationHandle> connected = AfterCall(record, [&] {
    dde::ConnectList(slot);
    return dde::QueryNextServer({slot, {}});
  });
  if (!StillOfService(connected, hszService)) {
    return;
  }
  connected->Client().hConv = connected.value;

  LiveRecord live = connected;
  for (int k = 1; StillOfService(live, hszService) && k <= RegisteredItems(*live); ++k) {
    const dde::LongName name = live->Client().items[static_cast<size_t>(k - 1)].itemName;
    if (IsBlankName(name)) {
      break;
    }
    const LinkMode linkMode = live->Client().linkMode;

    const Live<dde::ItemHandle> made =
        AfterCall(record, [&] { return dde::MakeItemHandle(kRole, slot, name); });
    if (!StillOfService(made, hszService)) {
      break;
    }
    live = made;
    if (made.value.ddesubCode == DdeSubCode::DDESUB_RC_OK &&
        made.value.hszItem != ddesub::kNoString) {
      ClientItem& item = made->Client().items[static_cast<size_t>(k - 1)];
      const dde::StringHandle old = item.hszItem;
      item.hszItem = made.value.hszItem;
      // The new handle added a use of the name; give back the one the item
      // held, so that closing the conversation frees the name for good.
      if (old != ddesub::kNoString) {
        live = AfterCall(record, [&] { dde::FreeItemHandle(kRole, slot, name); });
      }
    }
    if (linkMode.StartsAdviseLinks()) {
      live = AfterCall(record, [&] { return dde::StartAdvise(slot, name); });
    }
  }
}

}  // namespace

void DeliverAdviseData(const ConversationItem& advised, dde::DataHandle hdata) {
  std::optional<ItemPosition> at;
  while ((at = FindNextClientItem(advised, at))) {
    const RecordRef record(State().clientTable, at->table);
    if (record->Client().linkMode.IgnoresAdviseData()) {
      break;
    }
    // Advise data is kept cut to the area: a form as client takes at most
    // that much of any value.
    const uint8_t* text = dde::GetData(hdata).area;
    ClientItem* item = AdviseItemStillThere(record, at->item, advised);
    if (item == nullptr || !StoreReceivedText(item->value, text)) {
      continue;
    }
    PostItemEvent(*record, RUZID_EVENT_ADVISE_DATA, at->item);
  }
}

void Reconnect(dde::StringHandle hszService) {
  std::optional<int> at;
  while ((at = FindNextClientOfService(hszService, at))) {
    ReconnectRecord(RecordRef(State().clientTable, *at), hszService);
  }
}

void ReportConversationEnded(dde::ConversationHandle hconv) {
  const std::optional<int> found = FindClientOfConversation(hconv);
  if (!found) {
    return;
  }
  ConversationRecord& record = *ClientAt(*found);
  // DDEML may give the dead handle to a later conversation, whose events and
  // transactions must not reach this record.
  record.Client().hConv = ddesub::kNoConversation;
  PostItemEvent(record, RUZID_EVENT_DISCONNECTED, 1);
}

void ReportServiceUnregistered(dde::StringHandle hszService) {
  std::optional<int> at;
  while ((at = FindNextClientOfService(hszService, at))) {
    const RecordRef record(State().clientTable, *at);
    LiveRecord live(record);
    for (int k = 1; StillOfService(live, hszService) && k <= RegisteredItems(*live); ++k) {
      live = AfterCall(record, [&] { return PostItemEvent(*live, RUZID_EVENT_UNREGISTERED, k); });
    }
  }
}

int32_t AcceptExecute(const ConversationNames& names, dde::DataHandle hdata) {
  const std::optional<int> found = FindServerServingTopic(names);
  if (!found) {
    return 0;
  }
  const RecordRef record(State().serverTable, *found);
  if (!record->Server().mode.AcceptsExecutes()) {
    return 0;
  }
  const dde::ReceivedData text = dde::GetData(hdata);
  if (!record || !FitsTheArea(text) || !StoreReceivedText(record->Server().execute, text.area)) {
    return 0;
  }
  return Acknowledge(PostItemEvent(*record, RUZID_EVENT_EXECUTE, 1));
}

int32_t AcceptPoke(const ConversationNames& names, const ItemData& poked) {
  const std::optional<ItemPosition> found = FindServerItem(names, poked.hszItem);
  if (!found) {
    return 0;
  }
  const RecordRef record(State().serverTable, found->table);
  if (!record->Server().mode.AcceptsPokes()) {
    return 0;
  }
  const dde::ReceivedData text = dde::GetData(poked.hdata);
  if (!record || found->item > RegisteredItems(*record) || !FitsTheArea(text)) {
    return 0;
  }
  ServerItem& item = record->Server().items[static_cast<size_t>(found->item - 1)];
  if (!StoreReceivedText(item.poked, text.area)) {
    return 0;
  }
  return Acknowledge(PostItemEvent(*record, RUZID_EVENT_POKE, found->item));
}

namespace {

// One handler per transaction type. A client that tries richer formats
// first must find no answer in them: it would take the item's text for
// data of its own format.

EventAnswer OnAdviseData(const DdeEvent& event) {
  DeliverAdviseData(ConversationItem{event.hconv, event.hsz2}, event.hdata);
  return {};
}

EventAnswer OnRegister(const DdeEvent& event) {
  if (event.serviceRegistered) Reconnect(event.hsz1);
  return {};
}

EventAnswer OnDisconnect(const DdeEvent& event) {
  ForgetServerConversation(State().serverConversations, event.hconv);
  ReportConversationEnded(event.hconv);
  return {};
}

EventAnswer OnUnregister(const DdeEvent& event) {
  ReportServiceUnregistered(event.hsz1);
  return {};
}

// XTYP_REQUEST and XTYP_ADVREQ.
EventAnswer OnDataRequest(const DdeEvent& event) {
  if (event.uFmt != CF_TEXT) return EventAnswer::Handle(ddesub::kNoData);
  const ConversationNames names =
      NamesForServerEvent(State().serverConversations, event.hconv, TopicOf(event));
  return EventAnswer::Handle(AnswerDataRequest(names, event.hsz2));
}

EventAnswer OnWildConnect(const DdeEvent& event) {
  return EventAnswer::Handle(AnswerWildConnect(NamesOf(event)));
}

EventAnswer OnConnect(const DdeEvent& event) {
  return EventAnswer::Result(FindServerServingTopic(NamesOf(event)) ? 1 : 0);
}

EventAnswer OnConnectConfirm(const DdeEvent& event) {
  LearnServerConversation(State().serverConversations, event.hconv, NamesOf(event));
  return EventAnswer::Result(1);
}

EventAnswer OnAdviseStart(const DdeEvent& event) {
  const dde::StringHandle system = State().hszSystemTopic;
  const bool onSystemTopic = system != ddesub::kNoString && event.hsz1 == system;
  return EventAnswer::Result(event.uFmt == CF_TEXT && !onSystemTopic ? 1 : 0);
}

EventAnswer OnExecute(const DdeEvent& event) {
  const ConversationNames names =
      NamesForServerEvent(State().serverConversations, event.hconv, NamesOf(event));
  return EventAnswer::Result(AcceptExecute(names, event.hdata));
}

EventAnswer OnPoke(const DdeEvent& event) {
  if (event.uFmt != CF_TEXT) return EventAnswer::Result(0);
  const ConversationNames names =
      NamesForServerEvent(State().serverConversations, event.hconv, TopicOf(event));
  return EventAnswer::Result(AcceptPoke(names, ItemData{event.hsz2, event.hdata}));
}

}  // namespace

EventAnswer HandleDdeEvent(const DdeEvent& event) {
  switch (event.uType) {
    case XTYP_ADVDATA:
      return OnAdviseData(event);
    case XTYP_REGISTER:
      return OnRegister(event);
    case XTYP_DISCONNECT:
      return OnDisconnect(event);
    case XTYP_UNREGISTER:
      return OnUnregister(event);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      return OnDataRequest(event);
    case XTYP_WILDCONNECT:
      return OnWildConnect(event);
    case XTYP_CONNECT:
      return OnConnect(event);
    case XTYP_CONNECT_CONFIRM:
      return OnConnectConfirm(event);
    case XTYP_ADVSTART:
      return OnAdviseStart(event);
    case XTYP_EXECUTE:
      return OnExecute(event);
    case XTYP_POKE:
      return OnPoke(event);
    default:
      return EventAnswer::Result(0);
  }
}

}  // namespace ruzid::bridge

namespace {

// Both entries: nothing escapes to DDESUB; the answer is written here, once,
// and a missing reply field is not written at all.
int32_t RunEventHandler(const ruzid::bridge::DdeEvent& event, uint32_t* replyHandle,
                        int32_t* replyResult) noexcept {
  try {
    const ruzid::bridge::dde::EntryScope scope;
    const ruzid::bridge::EventAnswer answer = ruzid::bridge::HandleDdeEvent(event);
    if (answer.handle && replyHandle != nullptr)
      *replyHandle = ruzid::ddesub::Field(*answer.handle);
    if (answer.result && replyResult != nullptr) *replyResult = *answer.result;
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}

// The flag as DDESUB hands it: 1 says the service is one a client slot uses.
bool ServiceRegistered(const uint8_t* serviceRegistered) {
  return serviceRegistered != nullptr && *serviceRegistered == 1;
}

// The event as the handler's arguments carry it, its handles each of its kind.
ruzid::bridge::DdeEvent EventOf(uint32_t uType, uint32_t uFmt, uint32_t hconv, uint32_t hsz1,
                                uint32_t hsz2, uint32_t hdata, const uint8_t* serviceRegistered) {
  using ruzid::ddesub::Kept;
  return {uType,
          uFmt,
          Kept<ruzid::ddesub::ConversationHandle>(hconv),
          Kept<ruzid::ddesub::StringHandle>(hsz1),
          Kept<ruzid::ddesub::StringHandle>(hsz2),
          Kept<ruzid::ddesub::DataHandle>(hdata),
          ServiceRegistered(serviceRegistered)};
}

}  // namespace

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0CLIENT(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                                      uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                                      uint32_t /*dwData1*/, uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler(EventOf(uType, uFmt, hconv, hsz1, hsz2, hdata, serviceRegistered),
                         replyHandle, replyResult);
}

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0SERVER(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                                      uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                                      uint32_t /*dwData1*/, uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler(EventOf(uType, uFmt, hconv, hsz1, hsz2, hdata, serviceRegistered),
                         replyHandle, replyResult);
}
