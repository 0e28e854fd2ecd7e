#include "bridge/events.h"

#include <optional>

#include "bridge/data_reply.h"
#include "bridge/dde_call.h"
#include "bridge/event_posting.h"
#include "bridge/incoming_data.h"
#include "bridge/item_data.h"
#include "bridge/module_state.h"
#include "bridge/record_retirement.h"
#include "bridge/searches.h"
#include "bridge/slot_calls.h"
#include "ruzid/bridge.h"
#include "ruzid/dde.h"

namespace ruzid::bridge {
namespace {

constexpr int32_t kAcknowledged = DDE_FACK;

// The client item at `at` if the table still holds a record there that the
// advise search would match; a nested call may have closed it.
ClientItem* AdviseItemStillThere(const ItemPosition& at, uint32_t hconv, uint32_t hszItem) {
  ConversationRecord* record = ClientAt(at.table);
  if (record == nullptr || record->hConv != hconv || at.item > RegisteredItems(*record)) {
    return nullptr;
  }
  ClientItem& item = record->clientItems[static_cast<size_t>(at.item - 1)];
  return item.hszItem == hszItem ? &item : nullptr;
}

// The client record at `index` if it is still the one being reconnected.
ConversationRecord* ReconnectingRecord(int index, const ConversationRecord* expected,
                                       uint32_t hszService) {
  ConversationRecord* record = ClientAt(index);
  return record == expected && record != nullptr && record->hszService == hszService ? record
                                                                                     : nullptr;
}

// The reply after the event was posted. A host that calls RUZID from inside
// the event can make DDEML run callbacks nested in this one, which write the
// module's one reply field; so the reply is written whole, after the call.
void Acknowledge(int32_t* replyResult) {
  *replyResult = State().hostCall.hostStatus == 0 ? kAcknowledged : 0;
}

}  // namespace

void DeliverAdviseData(uint32_t hconv, uint32_t hszItem, uint32_t hdata) {
  std::optional<ItemPosition> at;
  while ((at = NextClientAdviseMatch(hconv, hszItem, at))) {
    if (ClientAt(at->table)->linkMode == 1) {
      break;
    }
    ReadEventData(hdata);
    ClientItem* item = AdviseItemStillThere(*at, hconv, hszItem);
    if (item == nullptr || !StoreReceivedText(item->value)) {
      continue;
    }
    PostItemEvent(*ClientAt(at->table), RUZID_EVENT_ADVISE_DATA, at->item);
  }
}

void Reconnect(uint32_t hszService) {
  const std::optional<int> found = FindClientByService(hszService);
  if (!found) {
    return;
  }
  const int index = *found;
  const ConversationRecord* const expected = ClientAt(index);
  const uint8_t slot = static_cast<uint8_t>(expected->slotNumber);
  DdeSubRequest& work = State().work;

  work.connectSlotNumber = slot;
  CallDdeSub(DDESUB_CONNECT_LIST);

  // The record's hConv follows the new list, so that requests, pokes and
  // executes reach the new conversation and its advise data and end are
  // found; no new conversation leaves it as it was.
  work.slotNumber = slot;
  work.hConv = 0;
  CallDdeSub(DDESUB_QUERY_NEXT_SERVER);
  const uint32_t newConv = work.hConv;
  ConversationRecord* record = ReconnectingRecord(index, expected, hszService);
  if (record == nullptr) {
    return;
  }
  if (newConv != 0) {
    record->hConv = newConv;
  }

  for (int k = 1;; ++k) {
    record = ReconnectingRecord(index, expected, hszService);
    if (record == nullptr || k > RegisteredItems(*record)) {
      break;
    }
    const std::array<uint8_t, 256> name = record->clientItems[static_cast<size_t>(k - 1)].itemName;
    if (IsBlankName(name)) {
      break;
    }
    const uint16_t linkMode = record->linkMode;

    CallForItem(DDESUB_CREATE_ITEM_HANDLE, DDESUB_ROLE_CLIENT, slot, name);
    const bool made = work.returnCode == 0 && work.hszClientItem != 0;
    const uint32_t handle = work.hszClientItem;

    record = ReconnectingRecord(index, expected, hszService);
    if (record == nullptr) {
      break;
    }
    if (made) {
      ClientItem& item = record->clientItems[static_cast<size_t>(k - 1)];
      const uint32_t old = item.hszItem;
      item.hszItem = handle;
      // The new handle added a use of the name; give back the one the item
      // held, so that closing the conversation frees the name for good.
      if (old != 0) {
        CallForItem(DDESUB_FREE_ITEM_HANDLE, DDESUB_ROLE_CLIENT, slot, name);
      }
    }
    if (linkMode == 0) {
      CallForItem(DDESUB_ADVISE_START, DDESUB_ROLE_CLIENT, slot, name);
    }
  }
}

void ReportConversationEnded(uint32_t hconv) {
  const std::optional<int> found = FindClientByConversation(hconv);
  if (found) {
    PostItemEvent(*ClientAt(*found), RUZID_EVENT_DISCONNECTED, 1);
  }
}

void ReportServiceUnregistered(uint32_t hszService) {
  const std::optional<int> found = FindClientByService(hszService);
  if (!found) {
    return;
  }
  const ConversationRecord* const expected = ClientAt(*found);
  for (int k = 1;; ++k) {
    const ConversationRecord* record = ClientAt(*found);
    if (record != expected || record->hszService != hszService || k > RegisteredItems(*record)) {
      break;
    }
    PostItemEvent(*record, RUZID_EVENT_UNREGISTERED, k);
  }
}

void AcceptExecute(uint32_t hszTopic, uint32_t hszService, uint32_t hdata, int32_t* replyResult) {
  *replyResult = 0;
  const std::optional<int> found = FindServerForConnect(hszTopic, hszService);
  if (!found || (ServerAt(*found)->linkMode & 1) == 0) {
    return;
  }
  const ConversationRecord* const expected = ServerAt(*found);
  ReadEventData(hdata);
  ConversationRecord* record = ServerAt(*found);
  if (record != expected || !StoreReceivedText(record->execute)) {
    return;
  }
  PostItemEvent(*record, RUZID_EVENT_EXECUTE, 1);
  Acknowledge(replyResult);
}

void AcceptPoke(uint32_t hszTopic, uint32_t hszItem, uint32_t hdata, int32_t* replyResult) {
  *replyResult = 0;
  const std::optional<ItemPosition> found = FindServerItem(hszTopic, hszItem);
  if (!found || (ServerAt(found->table)->linkMode & 2) == 0) {
    return;
  }
  const ConversationRecord* const expected = ServerAt(found->table);
  ReadEventData(hdata);
  ConversationRecord* record = ServerAt(found->table);
  if (record != expected || found->item > RegisteredItems(*record)) {
    return;
  }
  ServerItem& item = record->serverItems[static_cast<size_t>(found->item - 1)];
  if (!StoreReceivedText(item.poked)) {
    return;
  }
  PostItemEvent(*record, RUZID_EVENT_POKE, found->item);
  Acknowledge(replyResult);
}

void HandleDdeEvent(uint32_t uType, uint32_t hconv, uint32_t hsz1, uint32_t hsz2, uint32_t hdata,
                    EventReply& reply) {
  switch (uType) {
    case XTYP_ADVDATA:
      DeliverAdviseData(hconv, hsz2, hdata);
      break;
    case XTYP_REGISTER:
      if (reply.serviceRegistered == 1) {
        Reconnect(hsz1);
      }
      break;
    case XTYP_DISCONNECT:
      ReportConversationEnded(hconv);
      break;
    case XTYP_UNREGISTER:
      ReportServiceUnregistered(hsz1);
      break;
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      AnswerDataRequest(hsz1, hsz2, reply.replyHandle);
      break;
    case XTYP_CONNECT:
      *reply.replyResult = FindServerForConnect(hsz1, hsz2) ? 1 : 0;
      break;
    case XTYP_CONNECT_CONFIRM:
      *reply.replyResult = 1;
      break;
    case XTYP_ADVSTART:
      *reply.replyResult = State().hszSystemTopic != 0 && hsz1 == State().hszSystemTopic ? 0 : 1;
      break;
    case XTYP_EXECUTE:
      AcceptExecute(hsz1, hsz2, hdata, reply.replyResult);
      break;
    case XTYP_POKE:
      AcceptPoke(hsz1, hsz2, hdata, reply.replyResult);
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
int32_t RunEventHandler(uint32_t uType, uint32_t hconv, uint32_t hsz1, uint32_t hsz2,
                        uint32_t hdata, uint8_t* serviceRegistered, uint32_t* replyHandle,
                        int32_t* replyResult) noexcept {
  uint32_t spareHandle = 0;
  int32_t spareResult = 0;
  ruzid::bridge::EventReply reply{serviceRegistered != nullptr ? *serviceRegistered : uint8_t{0},
                                  replyHandle != nullptr ? replyHandle : &spareHandle,
                                  replyResult != nullptr ? replyResult : &spareResult};
  try {
    const ruzid::bridge::EntryScope scope;
    ruzid::bridge::HandleDdeEvent(uType, hconv, hsz1, hsz2, hdata, reply);
    return ruzid::bridge::State().lastResult;
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0CLIENT(uint32_t uType, uint32_t /*uFmt*/,
                                                      uint32_t hconv, uint32_t hsz1, uint32_t hsz2,
                                                      uint32_t hdata, uint32_t /*dwData1*/,
                                                      uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler(uType, hconv, hsz1, hsz2, hdata, serviceRegistered, replyHandle,
                         replyResult);
}

extern "C" RUZID_API int32_t RUZID_CDECL RUZID0SERVER(uint32_t uType, uint32_t /*uFmt*/,
                                                      uint32_t hconv, uint32_t hsz1, uint32_t hsz2,
                                                      uint32_t hdata, uint32_t /*dwData1*/,
                                                      uint32_t /*dwData2*/,
                                                      uint8_t* serviceRegistered,
                                                      uint32_t* replyHandle, int32_t* replyResult) {
  return RunEventHandler(uType, hconv, hsz1, hsz2, hdata, serviceRegistered, replyHandle,
                         replyResult);
}
