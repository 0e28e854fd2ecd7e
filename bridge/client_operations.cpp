// The client side: "clnt", "recv", "rqst", "poke"/"xqt " and closing a
// client conversation. Each DDESUB call is preceded by setting every work
// block field it reads, since DDE events handled inside a call change them;
// after a call that may re-enter the bridge the record is looked up again.
#include <algorithm>
#include <optional>

#include "bridge/close.h"
#include "bridge/conversation_open.h"
#include "bridge/conversation_table.h"
#include "bridge/dde_call.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/operations.h"
#include "bridge/return_codes.h"
#include "bridge/slot_calls.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

void SetClientSlot(const ConversationRecord& record) {
  SelectSlot(DDESUB_ROLE_CLIENT, record.slotNumber);
}

// Calls DDESUB `function` for the client item `name` of the record's slot.
void CallForClientItem(uint16_t function, const ConversationRecord& record,
                       const std::array<uint8_t, 256>& name) {
  CallForItem(function, DDESUB_ROLE_CLIENT, record.slotNumber, name);
}

// Calls DDESUB `function` for the name of item k of the new client
// conversation at `index`. The record, looked up again, or null when the
// operation ends here: the record was closed, or the call failed.
ConversationRecord* CallForNewItem(uint16_t function, BridgeRequest& request, int index, uint32_t k,
                                   ConversationRecord* record) {
  ModuleState& s = State();
  CallForClientItem(function, *record, record->clientItems[k - 1].itemName);
  const uint16_t r = s.work.returnCode;
  record = StillOpen(s.clientTable, index, record);
  if (record != nullptr && r != 0) {
    EndRegistrationAt(request, *record, k, rc::kClientItemFailed, r);
    return nullptr;
  }
  return record;
}

// Registers item k of the new client conversation at `index` from its item
// table entry; returns what RegisterItems expects.
ConversationRecord* RegisterClientItem(BridgeRequest& request, int index, uint32_t k,
                                       const ItemEntry& entry, ConversationRecord* record) {
  ModuleState& s = State();
  ClientItem& item = record->clientItems[k - 1];
  item.value.Reset();
  CopyName(item.itemName, entry.itemName);

  record = CallForNewItem(DDESUB_CREATE_ITEM_HANDLE, request, index, k, record);
  if (record == nullptr) {
    return nullptr;
  }
  record->clientItems[k - 1].hszItem = s.work.hszClientItem;

  if (record->linkMode == 0) {
    record = CallForNewItem(DDESUB_ADVISE_START, request, index, k, record);
    if (record == nullptr) {
      return nullptr;
    }
  }

  const uint32_t target = entry.itemValue;
  record->clientItems[k - 1].eventTarget = target;
  const std::optional<uint32_t> object =
      BindItemToHost(host::RegisterClientItem, target, record->hostHandle);
  record = StillOpen(s.clientTable, index, record);
  if (record == nullptr) {
    return nullptr;
  }
  record->clientItems[k - 1].eventObject = object.value_or(0);
  if (!object) {
    request.returnCode = rc::kHostRefusedItem;
  }
  return record;
}

// The client record named by the request, of kind 1, with the buffers
// copied; null with returnCode set otherwise.
ConversationRecord* ClientForData(const Call& call) {
  ConversationRecord* record = CheckClientHandle(call.request);
  if (record == nullptr) {
    return nullptr;
  }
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
  const std::optional<NewConversation> made =
      TakeNewConversation(s.clientTable, kClientKind, kClientHandleBase, request);
  if (!made) {
    request.returnCode = rc::kNoFreeClient;
    return;
  }
  const int index = made->index;
  ConversationRecord* record = made->record;
  FillRecordHeader(*record, call);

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
  if (record == nullptr) {
    return;
  }

  if (r != 0 || hszService == 0 || hszTopic == 0 || hConvList == 0) {
    request.returnCode = rc::Plus(rc::kDdeInitFailed, r);
    // A failed Initialize made no handles and took no slot, so nothing is
    // freed; when it succeeded, its handles and its slot are given back.
    if (r == 0) {
      ReleaseSlot(DDESUB_ROLE_CLIENT, slot, *record);
    }
    AbandonConversation(s.clientTable, index, record, request);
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
  if (record == nullptr) {
    return;
  }
  record->hConv = hConv;

  RegisterItems(call, record, [&](uint32_t k, const ItemEntry& entry, ConversationRecord* at) {
    return RegisterClientItem(request, index, k, entry, at);
  });
}

void ReceiveAdvised(const Call& call) {
  ConversationRecord* record = ClientForData(call);
  if (record == nullptr) {
    return;
  }
  RunDataLoop(call, false, [&](int entry, int item) {
    const ValueBlock& value = record->clientItems[item - 1].value;
    DeliverValue(call.items()[entry], CallBuffer(call, entry), value.bytes.get(), value.length);
  });
}

void RequestValues(const Call& call) {
  ConversationRecord* record = ClientForData(call);
  if (record == nullptr) {
    return;
  }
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
  if (record == nullptr) {
    return;
  }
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
  if (index < 0 || index >= kTableSize) {
    return;
  }
  ConversationRecord* record = s.clientTable[index].get();
  if (record == nullptr || record->closing) {
    return;
  }
  record->closing = true;
  auto again = [&] { return (record = StillOpen(s.clientTable, index, record)) != nullptr; };

  for (uint32_t k = 0; k < record->itemCount && k < record->clientItems.size(); ++k) {
    CallForClientItem(DDESUB_FREE_ITEM_HANDLE, *record, record->clientItems[k].itemName);
    if (!again()) {
      return;
    }
    record->clientItems[k].value.Reset();
  }
  SetClientSlot(*record);
  FillName(s.work.clientTopic, record->topicName);
  CallDdeSub(DDESUB_FREE_TOPIC_HANDLE);
  if (!again()) {
    return;
  }
  SetClientSlot(*record);
  FillServiceName(s.work.clientService, record->serviceName);
  CallDdeSub(DDESUB_FREE_SERVICE_HANDLE);
  if (!again()) {
    return;
  }
  SetClientSlot(*record);
  CallDdeSub(DDESUB_DISCONNECT_SLOT);
  if (!again()) {
    return;
  }
  SetClientSlot(*record);
  CallDdeSub(DDESUB_UNINITIALIZE);
  if (!again()) {
    return;
  }
  s.clientTable[index].reset();
}

}  // namespace ruzid::bridge
