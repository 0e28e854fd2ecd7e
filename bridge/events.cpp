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
// in hsz2 (0 where the event has none).
ConversationNames NamesOf(const DdeEvent& event) {
  return ConversationNames{event.hsz2, event.hsz1};
}

// The topic alone, any service: the events whose hsz2 is the item.
ConversationNames TopicOf(const DdeEvent& event) {
  return ConversationNames{0, event.hsz1};
}

constexpr int32_t kAcknowledged = DDE_FACK;

// An execute or poke is taken only whole: a command cut to the area would
// be run as something its sender never sent.
bool FitsTheArea(const dde::ReceivedData& data) {
  return data.textLength <= DDESUB_DATA_SIZE;
}

// What a form event tells of the item it is for.
struct EventItem {
  uint32_t hszItem;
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
  const host::FormEvent event{record.hostHandle, item.eventObject,
                              item.eventTarget,  record.userValue,
                              eventType,         static_cast<uint16_t>(itemNumber),
                              item.hszItem};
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
// reply field; so the reply is written whole, after the call.
void Acknowledge(const std::optional<host::HostAnswer>& posted, int32_t* replyResult) {
  const host::HostAnswer answer = posted ? *posted : host::LastAnswer();
  *replyResult = answer.status == 0 ? kAcknowledged : 0;
}

// Connects the slot of the client record `record` again, as Reconnect
// describes. Its old conversations are ended first: a server that withdrew
// its name without ending them would otherwise keep feeding the record, and
// they would outlive its close.
void ReconnectRecord(const RecordRef& record, uint32_t hszService) {
  const auto stillReconnecting = [&] { return record && record->hszService == hszService; };
  const dde::SlotNumber slot = dde::SlotOf(*record);
  constexpr Side kRole = Side::kClient;

  dde::DisconnectSlot(slot);
  if (!stillReconnecting()) {
    return;
  }
  record->Client().hConv = 0;
  dde::ConnectList(slot);
  // The record's hConv follows the new list, so that requests, pokes and
  // executes reach the new conversation and its advise data and end are
  // found; no new conversation leaves it 0.
  const dde::ConversationHandle newConv = dde::QueryNextServer({slot, {}});
  if (!stillReconnecting()) {
    return;
  }
  record->Client().hConv = dde::Field(newConv);

  for (int k = 1; stillReconnecting() && k <= RegisteredItems(*record); ++k) {
    const dde::LongName name = record->Client().items[static_cast<size_t>(k - 1)].itemName;
    if (IsBlankName(name)) {
      break;
    }
    const LinkMode linkMode = record->Client().linkMode;

    const dde::ItemHandle made = dde::MakeItemHandle(kRole, slot, name);
    if (!stillReconnecting()) {
      break;
    }
    if (made.ddesubCode == DdeSubCode::DDESUB_RC_OK && made.hszItem != ddesub::kNoString) {
      ClientItem& item = record->Client().items[static_cast<size_t>(k - 1)];
      const uint32_t old = item.hszItem;
      item.hszItem = dde::Field(made.hszItem);
      // The new handle added a use of the name; give back the one the item
      // held, so that closing the conversation frees the name for good.
      if (old != 0) {
        dde::FreeItemHandle(kRole, slot, name);
      }
    }
    if (linkMode.StartsAdviseLinks()) {
      dde::StartAdvise(slot, name);
    }
  }
}

}  // namespace

void DeliverAdviseData(const ConversationItem& advised, uint32_t hdata) {
  std::optional<ItemPosition> at;
  while ((at = FindNextClientItem(advised, at))) {
    const RecordRef record(State().clientTable, at->table);
    if (record->Client().linkMode.IgnoresAdviseData()) {
      break;
    }
    // Advise data is kept cut to the area: a form as client takes at most
    // that much of any value.
    const uint8_t* text = dde::GetData(dde::Kept<dde::DataHandle>(hdata)).area;
    ClientItem* item = AdviseItemStillThere(record, at->item, advised);
    if (item == nullptr || !StoreReceivedText(item->value, text)) {
      continue;
    }
    PostItemEvent(*record, RUZID_EVENT_ADVISE_DATA, at->item);
  }
}

void Reconnect(uint32_t hszService) {
  std::optional<int> at;
  while ((at = FindNextClientOfService(hszService, at))) {
    ReconnectRecord(RecordRef(State().clientTable, *at), hszService);
  }
}

void ReportConversationEnded(uint32_t hconv) {
  const std::optional<int> found = FindClientOfConversation(hconv);
  if (!found) {
    return;
  }
  ConversationRecord& record = *ClientAt(*found);
  // DDEML may give the dead handle to a later conversation, whose events and
  // transactions must not reach this record.
  record.Client().hConv = 0;
  PostItemEvent(record, RUZID_EVENT_DISCONNECTED, 1);
}

void ReportServiceUnregistered(uint32_t hszService) {
  std::optional<int> at;
  while ((at = FindNextClientOfService(hszService, at))) {
    const RecordRef record(State().clientTable, *at);
    for (int k = 1; record && record->hszService == hszService && k <= RegisteredItems(*record);
         ++k) {
      PostItemEvent(*record, RUZID_EVENT_UNREGISTERED, k);
    }
  }
}

void AcceptExecute(const ConversationNames& names, uint32_t hdata, int32_t* replyResult) {
  *replyResult = 0;
  const std::optional<int> found = FindServerServingTopic(names);
  if (!found) {
    return;
  }
  const RecordRef record(State().serverTable, *found);
  if (!record->Server().mode.AcceptsExecutes()) {
    return;
  }
  const dde::ReceivedData text = dde::GetData(dde::Kept<dde::DataHandle>(hdata));
  if (!record || !FitsTheArea(text) || !StoreReceivedText(record->Server().execute, text.area)) {
    return;
  }
  Acknowledge(PostItemEvent(*record, RUZID_EVENT_EXECUTE, 1), replyResult);
}

void AcceptPoke(const ConversationNames& names, const ItemData& poked, int32_t* replyResult) {
  *replyResult = 0;
  const std::optional<ItemPosition> found = FindServerItem(names, poked.hszItem);
  if (!found) {
    return;
  }
  const RecordRef record(State().serverTable, found->table);
  if (!record->Server().mode.AcceptsPokes()) {
    return;
  }
  const dde::ReceivedData text = dde::GetData(dde::Kept<dde::DataHandle>(poked.hdata));
  if (!record || found->item > RegisteredItems(*record) || !FitsTheArea(text)) {
    return;
  }
  ServerItem& item = record->Server().items[static_cast<size_t>(found->item - 1)];
  if (!StoreReceivedText(item.poked, text.area)) {
    return;
  }
  Acknowledge(PostItemEvent(*record, RUZID_EVENT_POKE, found->item), replyResult);
}

void HandleDdeEvent(const DdeEvent& event, EventReply& reply) {
  const uint32_t hconv = event.hconv;
  const uint32_t hsz1 = event.hsz1;
  const uint32_t hsz2 = event.hsz2;
  // A client that tries richer formats first must find no answer in them:
  // it would take the item's text for data of its own format.
  const bool text = event.uFmt == CF_TEXT;
  switch (event.uType) {
    case XTYP_ADVDATA:
      DeliverAdviseData(ConversationItem{hconv, hsz2}, event.hdata);
      break;
    case XTYP_REGISTER:
      if (reply.serviceRegistered == 1) {
        Reconnect(hsz1);
      }
      break;
    case XTYP_DISCONNECT:
      ForgetServerConversation(hconv);
      ReportConversationEnded(hconv);
      break;
    case XTYP_UNREGISTER:
      ReportServiceUnregistered(hsz1);
      break;
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      *reply.replyHandle = 0;
      if (!text) break;
      AnswerDataRequest(NamesForServerEvent(hconv, TopicOf(event)), hsz2, reply.replyHandle);
      break;
    }
    case XTYP_WILDCONNECT:
      *reply.replyHandle = 0;
      AnswerWildConnect(NamesOf(event), reply.replyHandle);
      break;
    case XTYP_CONNECT:
      *reply.replyResult = FindServerServingTopic(NamesOf(event)) ? 1 : 0;
      break;
    case XTYP_CONNECT_CONFIRM:
      LearnServerConversation(hconv, NamesOf(event));
      *reply.replyResult = 1;
      break;
    case XTYP_ADVSTART:
      *reply.replyResult =
          text && !(State().hszSystemTopic != 0 && hsz1 == State().hszSystemTopic) ? 1 : 0;
      break;
    case XTYP_EXECUTE:
      AcceptExecute(NamesForServerEvent(hconv, NamesOf(event)), event.hdata, reply.replyResult);
      break;
    case XTYP_POKE:
      *reply.replyResult = 0;
      if (!text) break;
      AcceptPoke(NamesForServerEvent(hconv, TopicOf(event)), ItemData{hsz2, event.hdata},
                 reply.replyResult);
      break;
    default:
      *reply.replyResult = 0;
      break;
  }
}

}  // namespace ruzid::bridge

namespace {

// Both entries: nothing escapes to DDESUB, and a missing reply field is
// replaced by a local one rather than written through.
int32_t RunEventHandler(const ruzid::bridge::DdeEvent& event, uint8_t* serviceRegistered,
                        uint32_t* replyHandle, int32_t* replyResult) noexcept {
  uint32_t spareHandle = 0;
  int32_t spareResult = 0;
  ruzid::bridge::EventReply reply{serviceRegistered != nullptr ? *serviceRegistered : uint8_t{0},
                                  replyHandle != nullptr ? replyHandle : &spareHandle,
                                  replyResult != nullptr ? replyResult : &spareResult};
  try {
    const ruzid::bridge::dde::EntryScope scope;
    ruzid::bridge::HandleDdeEvent(event, reply);
    return ruzid::host::LastResult();
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0CLIENT(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                                      uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                                      uint32_t /*dwData1*/, uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler({uType, uFmt, hconv, hsz1, hsz2, hdata}, serviceRegistered, replyHandle,
                         replyResult);
}

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0SERVER(uint32_t uType, uint32_t uFmt, uint32_t hconv,
                                                      uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                                                      uint32_t /*dwData1*/, uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler({uType, uFmt, hconv, hsz1, hsz2, hdata}, serviceRegistered, replyHandle,
                         replyResult);
}
