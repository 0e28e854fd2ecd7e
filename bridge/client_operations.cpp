// The client side: "clnt", "recv", "rqst", "poke"/"xqt " and closing a
// client conversation. Each DDESUB call is preceded by setting every work
// block field it reads, since DDE events handled inside a call change them;
// after a call that may re-enter the bridge the record is looked up again.
#include <algorithm>
#include <cstring>

#include "bridge/allocation.h"
#include "bridge/close.h"
#include "bridge/conversation_table.h"
#include "bridge/dde_call.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/operations.h"
#include "bridge/return_codes.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

template <size_t N>
void CopyField(std::array<uint8_t, N>& to, const char (&from)[N]) {
  std::memcpy(to.data(), from, N);
}

void SetClientSlot(const ConversationRecord& record) {
  DdeSubRequest& work = State().work;
  work.slotNumber = static_cast<uint8_t>(record.slotNumber);
  work.role = DDESUB_ROLE_CLIENT;
}

// Registers the items of the new client conversation at `index`; ends
// early when an item fails or the record was closed meanwhile.
void RegisterClientItems(const Call& call, int index, ConversationRecord* record) {
  ModuleState& s = State();
  BridgeRequest& request = call.request;
  ItemEntry* entries = call.items();
  record->itemCount = static_cast<uint16_t>(request.count & 0xFFFFu);
  const uint32_t itemCount = record->itemCount;
  uint32_t k = 1;
  for (; k <= itemCount; ++k) {
    const ItemEntry& entry = entries[k - 1];
    if (IsBlankName(entry.itemName)) break;
    ClientItem& item = record->clientItems[k - 1];
    item.value.Reset();
    CopyField(item.itemName, entry.itemName);

    SetClientSlot(*record);
    FillName(s.work.clientItem, item.itemName);
    CallDdeSub(DDESUB_CREATE_ITEM_HANDLE);
    uint16_t r = s.work.returnCode;
    const uint32_t hszItem = s.work.hszClientItem;
    record = StillOpen(s.clientTable, index, record);
    if (record == nullptr) return;
    if (r != 0) {
      request.returnCode = rc::Plus(rc::kClientItemFailed, r);
      record->itemCount = static_cast<uint16_t>(k - 1);
      return;
    }
    record->clientItems[k - 1].hszItem = hszItem;

    if (record->linkMode == 0) {
      SetClientSlot(*record);
      FillName(s.work.clientItem, record->clientItems[k - 1].itemName);
      CallDdeSub(DDESUB_ADVISE_START);
      r = s.work.returnCode;
      record = StillOpen(s.clientTable, index, record);
      if (record == nullptr) return;
      if (r != 0) {
        request.returnCode = rc::Plus(rc::kClientItemFailed, r);
        record->itemCount = static_cast<uint16_t>(k - 1);
        return;
      }
    }

    const uint32_t target = entry.itemValue;
    record->clientItems[k - 1].eventTarget = target;
    s.lastResult = host::RegisterClientItem(s.hostCall, target, record->hostHandle);
    const bool accepted = s.hostCall.hostStatus == 0;
    const uint32_t object = s.hostCall.hostObject;
    record = StillOpen(s.clientTable, index, record);
    if (record == nullptr) return;
    record->clientItems[k - 1].eventObject = accepted ? object : 0;
    if (!accepted) request.returnCode = rc::kHostRefusedItem;
  }
  record->itemCount = static_cast<uint16_t>(k - 1);
  request.count = k - 1;
}

// The client record named by the request, of kind 1, with the buffers
// copied; null with returnCode set otherwise.
ConversationRecord* ClientForData(const Call& call) {
  ConversationRecord* record = CheckClientHandle(call.request);
  if (record == nullptr) return nullptr;
  if (record->kind != kClientKind) {
    call.request.returnCode = rc::kWrongKind;
    return nullptr;
  }
  const auto& b = call.buffers;
  CopyBufferTable(b[0], b[1], b[2], b[3], b[4], b[5]);
  return record;
}

void Send(const ConversationRecord& record, const ItemEntry& entry, const uint8_t* buffer,
          uint32_t hszItem, bool execute) {
  DdeSubRequest& work = State().work;
  work.hConv = record.hConv;
  work.slotNumber = static_cast<uint8_t>(record.slotNumber);
  work.hszClientItem = hszItem;
  PrepareTextToSend(entry, buffer);
  CallDdeSub(execute ? DDESUB_EXECUTE : DDESUB_POKE);
}

}  // namespace

void OpenClient(const Call& call) {
  ModuleState& s = State();
  BridgeRequest& request = call.request;
  if (request.count != 0 && call.itemTable == nullptr) {
    request.returnCode = rc::kMissingParameter;
    return;
  }
  request.handle = 0;
  const std::optional<int> free = TakeFreeEntry(s.clientTable);
  if (!free) {
    request.returnCode = rc::kNoFreeClient;
    return;
  }
  const int index = *free;
  std::unique_ptr<ConversationRecord> made = AllocateRecord(kClientKind, request.count);
  if (made == nullptr) {
    request.returnCode = rc::kNoFreeClient;
    return;
  }
  ConversationRecord* record = made.get();
  s.clientTable[index] = std::move(made);
  request.handle = kClientHandleBase + static_cast<uint32_t>(index + 1);

  record->hostHandle = call.host.hostHandle;
  std::memcpy(record->ownerId.data(), call.host.ownerId, record->ownerId.size());
  record->userValue = request.userValue;
  record->linkMode = request.mode;
  CopyField(record->serviceName, request.serviceName);
  CopyField(record->topicName, request.topicName);

  s.work.eventHandler = ddesub_handler_ref(&RUZID0CLIENT);
  s.work.role = DDESUB_ROLE_CLIENT;
  FillServiceName(s.work.clientService, record->serviceName);
  FillName(s.work.clientTopic, record->topicName);
  CallDdeSub(DDESUB_INITIALIZE);
  const uint16_t r = s.work.returnCode;
  const uint8_t slot = s.work.slotNumber;
  const uint32_t hszService = s.work.hszClientService;
  const uint32_t hszTopic = s.work.hszClientTopic;
  const uint32_t hConvList = s.work.hConvList;
  record = StillOpen(s.clientTable, index, record);
  if (record == nullptr) return;

  if (r != 0 || hszService == 0 || hszTopic == 0 || hConvList == 0) {
    request.returnCode = rc::Plus(rc::kDdeInitFailed, r);
    // A failed Initialize made no handles and took no slot, so nothing is
    // freed; when it succeeded, its handles and its slot are given back.
    if (r == 0) {
      s.work.slotNumber = slot;
      s.work.role = DDESUB_ROLE_CLIENT;
      FillName(s.work.clientTopic, record->topicName);
      CallDdeSub(DDESUB_FREE_TOPIC_HANDLE);
      s.work.slotNumber = slot;
      s.work.role = DDESUB_ROLE_CLIENT;
      FillServiceName(s.work.clientService, record->serviceName);
      CallDdeSub(DDESUB_FREE_SERVICE_HANDLE);
      s.work.slotNumber = slot;
      s.work.role = DDESUB_ROLE_CLIENT;
      CallDdeSub(DDESUB_UNINITIALIZE);
    }
    if (StillOpen(s.clientTable, index, record) != nullptr) s.clientTable[index].reset();
    request.handle = 0;
    return;
  }

  record->slotNumber = slot;
  record->hszService = hszService;
  record->hszTopic = hszTopic;
  s.work.slotNumber = slot;
  s.work.hConv = 0;
  CallDdeSub(DDESUB_QUERY_NEXT_SERVER);
  const uint32_t hConv = s.work.hConv;
  record = StillOpen(s.clientTable, index, record);
  if (record == nullptr) return;
  record->hConv = hConv;

  RegisterClientItems(call, index, record);
}

void ReceiveAdvised(const Call& call) {
  ConversationRecord* record = ClientForData(call);
  if (record == nullptr) return;
  RunDataLoop(call, false, [&](int entry, int item) {
    const ValueBlock& value = record->clientItems[item - 1].value;
    DeliverValue(call.items()[entry], CallBuffer(call, entry), value.bytes.get(), value.length);
  });
}

void RequestValues(const Call& call) {
  ConversationRecord* record = ClientForData(call);
  if (record == nullptr) return;
  RunDataLoop(call, false, [&](int entry, int item) {
    ModuleState& s = State();
    s.work.slotNumber = static_cast<uint8_t>(record->slotNumber);
    s.work.role = DDESUB_ROLE_CLIENT;
    s.work.hConv = record->hConv;
    s.work.hszClientItem = record->clientItems[item - 1].hszItem;
    s.work.hData = 0;
    CallDdeSub(DDESUB_REQUEST);
    ItemEntry& target = call.items()[entry];
    if (s.work.hData == 0) {
      target.itemValue = 0;
      return;
    }
    const uint32_t length = std::min<uint32_t>(ddesub_data_length(&s.work), DDESUB_DATA_SIZE);
    DeliverValue(target, CallBuffer(call, entry), s.work.data, length);
  });
}

void SendValues(const Call& call, bool execute) {
  ConversationRecord* record = ClientForData(call);
  if (record == nullptr) return;
  if (record->itemCount == 0) {
    const uint8_t* buffer = CallBuffer(call, 0);
    if (call.items() == nullptr || buffer == nullptr) {
      call.request.returnCode = rc::kMissingParameter;
      return;
    }
    Send(*record, call.items()[0], buffer, 0, execute);
    return;
  }
  RunDataLoop(call, false, [&](int entry, int item) {
    Send(*record, call.items()[entry], CallBuffer(call, entry),
         record->clientItems[item - 1].hszItem, execute);
  });
}

void CloseClient(int index) {
  ModuleState& s = State();
  if (index < 0 || index >= kTableSize) return;
  ConversationRecord* record = s.clientTable[index].get();
  if (record == nullptr || record->closing) return;
  record->closing = true;
  auto again = [&] { return (record = StillOpen(s.clientTable, index, record)) != nullptr; };

  for (uint32_t k = 0; k < record->itemCount && k < record->clientItems.size(); ++k) {
    SetClientSlot(*record);
    FillName(s.work.clientItem, record->clientItems[k].itemName);
    CallDdeSub(DDESUB_FREE_ITEM_HANDLE);
    if (!again()) return;
    record->clientItems[k].value.Reset();
  }
  SetClientSlot(*record);
  FillName(s.work.clientTopic, record->topicName);
  CallDdeSub(DDESUB_FREE_TOPIC_HANDLE);
  if (!again()) return;
  SetClientSlot(*record);
  FillServiceName(s.work.clientService, record->serviceName);
  CallDdeSub(DDESUB_FREE_SERVICE_HANDLE);
  if (!again()) return;
  SetClientSlot(*record);
  CallDdeSub(DDESUB_DISCONNECT_SLOT);
  if (!again()) return;
  SetClientSlot(*record);
  CallDdeSub(DDESUB_UNINITIALIZE);
  if (!again()) return;
  s.clientTable[index].reset();
}

}  // namespace ruzid::bridge
