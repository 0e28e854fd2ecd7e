// The server side: "srvr", "updt", "prqs", "xrqs" and closing a server
// conversation. Once a record has its slot, every DDESUB call is preceded by
// setting slotNumber, role 2 and the fields it reads; after a call that may
// re-enter the bridge the record is looked up again.
#include <cstring>
#include <optional>

#include "bridge/close.h"
#include "bridge/conversation_open.h"
#include "bridge/conversation_table.h"
#include "bridge/dde_call.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/operations.h"
#include "bridge/post_advise.h"
#include "bridge/registration.h"
#include "bridge/return_codes.h"
#include "bridge/server_value.h"
#include "bridge/slot_calls.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

void SetServerSlot(uint32_t slot) {
  SelectSlot(DDESUB_ROLE_SERVER, slot);
}

// Registers item k of the new server conversation at `index` from its item
// table entry; returns what RegisterItems expects.
ConversationRecord* RegisterServerItem(BridgeRequest& request, int index, uint32_t k,
                                       const ItemEntry& entry, ConversationRecord* record) {
  ModuleState& s = State();
  ServerItem& item = record->serverItems[k - 1];
  CopyName(item.itemName, entry.itemName);
  CallForItem(DDESUB_CREATE_ITEM_HANDLE, DDESUB_ROLE_SERVER, record->slotNumber, item.itemName);
  const uint16_t r = s.work.returnCode;
  const uint32_t hszItem = s.work.hszServerItem;
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) {
    return nullptr;
  }
  if (r != 0) {
    EndRegistrationAt(request, *record, k, rc::kServerItemFailed, r);
    return nullptr;
  }
  {
    ServerItem& made = record->serverItems[k - 1];
    made.hszItem = hszItem;
    made.value.Reset();
    made.poked.Reset();
    made.eventTarget = entry.itemValue;
  }
  const uint32_t target = entry.itemValue;
  const std::optional<uint32_t> object =
      BindItemToHost(host::RegisterServerItem, target, record->hostHandle);
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) {
    return nullptr;
  }
  if (object) {
    record->serverItems[k - 1].eventObject = *object;
    RegisterUpdate(target);
    return StillOpen(s.serverTable, index, record);
  }
  request.returnCode = rc::kHostRefusedItem;
  record->serverItems[k - 1].eventTarget = 0;
  return record;
}

// The server record named by the request, of kind 2; null with returnCode
// set otherwise.
ConversationRecord* ServerRecord(const Call& call) {
  ConversationRecord* record = CheckServerHandle(call.request);
  if (record == nullptr) {
    return nullptr;
  }
  if (record->kind != kServerKind) {
    call.request.returnCode = rc::kWrongKind;
    return nullptr;
  }
  return record;
}

void CopyBuffers(const Call& call) {
  const auto& b = call.buffers;
  CopyBufferTable(b[0], b[1], b[2], b[3], b[4], b[5]);
}

}  // namespace

void OpenServer(const Call& call) {
  ModuleState& s = State();
  BridgeRequest& request = call.request;
  request.handle = 0;
  if (request.count != 0 && call.itemTable == nullptr) {
    request.returnCode = rc::kMissingParameter;
    return;
  }
  const std::optional<NewConversation> made =
      TakeNewConversation(s.serverTable, kServerKind, kServerHandleBase, request);
  if (!made) {
    request.returnCode = rc::kNoFreeServer;
    return;
  }
  const int index = made->index;
  ConversationRecord* record = made->record;

  s.work.eventHandler = ddesub_handler_ref(&RUZID0SERVER);
  FillRecordHeader(*record, call);

  s.work.role = DDESUB_ROLE_SERVER;
  FillServiceName(s.work.serverService, record->serviceName);
  FillName(s.work.serverTopic, record->topicName);
  CallDdeSub(DDESUB_INITIALIZE);
  uint16_t r = s.work.returnCode;
  const uint8_t slot = s.work.slotNumber;
  const uint32_t hszService = s.work.hszServerService;
  const uint32_t hszTopic = s.work.hszServerTopic;
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) {
    return;
  }
  if (r != 0 || hszService == 0 || hszTopic == 0) {
    request.returnCode = rc::Plus(rc::kDdeInitFailed, r);
    // Initialize took a slot only when it succeeded; then its handles and
    // the slot itself are given back.
    if (r == 0) {
      ReleaseSlot(DDESUB_ROLE_SERVER, slot, *record);
    }
    AbandonConversation(s.serverTable, index, record, request);
    return;
  }
  record->slotNumber = slot;
  record->hszService = hszService;
  record->hszTopic = hszTopic;

  SetServerSlot(slot);
  CallDdeSub(DDESUB_REGISTER_SERVICE);
  r = s.work.returnCode;
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) {
    return;
  }
  if (r != 0) {
    request.returnCode = rc::Plus(rc::kServiceRegistrationFailed, r);
    ReleaseSlot(DDESUB_ROLE_SERVER, slot, *record);
    AbandonConversation(s.serverTable, index, record, request);
    return;
  }

  if (s.hszSystemTopic == 0) {
    SetServerSlot(slot);
    std::memset(s.work.serverItem, ' ', sizeof s.work.serverItem);
    std::memcpy(s.work.serverItem, "System", 6);
    CallDdeSub(DDESUB_CREATE_ITEM_HANDLE);
    if (s.work.returnCode == 0) {
      s.hszSystemTopic = s.work.hszServerItem;
    }
    record = StillOpen(s.serverTable, index, record);
    if (record == nullptr) {
      return;
    }
  }

  RegisterItems(call, record, [&](uint32_t k, const ItemEntry& entry, ConversationRecord* at) {
    return RegisterServerItem(request, index, k, entry, at);
  });
}

void UpdateValues(const Call& call) {
  BridgeRequest& request = call.request;
  ConversationRecord* record = ServerRecord(call);
  if (record == nullptr) {
    return;
  }
  if (request.count != 0 && call.itemTable == nullptr) {
    request.returnCode = rc::kMissingParameter;
    return;
  }
  CopyBuffers(call);
  RunDataLoop(call, true, [&](int entry, int item) {
    ServerItem& target = record->serverItems[item - 1];
    const uint32_t n = call.items()[entry].itemValue;
    if (uint8_t* bytes = MakeRoomForValue(target, n)) {
      std::memcpy(bytes, CallBuffer(call, entry), n);
      std::memset(bytes + n, ' ', target.value.length - n);
    }
    PostAdvise(*record, target);
  });
}

void ReadPoked(const Call& call) {
  ConversationRecord* record = ServerRecord(call);
  if (record == nullptr) {
    return;
  }
  CopyBuffers(call);
  RunDataLoop(call, true, [&](int entry, int item) {
    const ValueBlock& poked = record->serverItems[item - 1].poked;
    DeliverValue(call.items()[entry], CallBuffer(call, entry), poked.bytes.get(), poked.length);
  });
}

void ReadExecuted(const Call& call) {
  ConversationRecord* record = ServerRecord(call);
  if (record == nullptr) {
    return;
  }
  CopyBuffers(call);
  uint8_t* buffer = CallBuffer(call, 0);
  if (call.items() == nullptr || buffer == nullptr) {
    call.request.returnCode = rc::kMissingParameter;
    return;
  }
  DeliverValue(call.items()[0], buffer, record->execute.bytes.get(), record->execute.length);
  call.request.count = 1;
}

void CloseServer(int index) {
  ModuleState& s = State();
  if (index < 0 || index >= kTableSize) {
    return;
  }
  ConversationRecord* record = s.serverTable[index].get();
  if (record == nullptr || record->closing) {
    return;
  }
  record->closing = true;
  auto again = [&] { return (record = StillOpen(s.serverTable, index, record)) != nullptr; };

  for (uint32_t k = 0; k < record->itemCount && k < record->serverItems.size(); ++k) {
    CallForItem(DDESUB_FREE_ITEM_HANDLE, DDESUB_ROLE_SERVER, record->slotNumber,
                record->serverItems[k].itemName);
    if (!again()) {
      return;
    }
    const uint32_t target = record->serverItems[k].eventTarget;
    if (target != 0) {
      s.lastResult = host::ReleaseItem(s.hostCall, target, record->hostHandle);
      const bool released = s.hostCall.hostStatus == 0;
      if (!again()) {
        return;
      }
      if (released) {
        WithdrawUpdate(target);
        if (!again()) {
          return;
        }
        record->serverItems[k].eventTarget = 0;
        record->serverItems[k].eventObject = 0;
      }
    }
    record->serverItems[k].value.Reset();
    record->serverItems[k].poked.Reset();
  }
  record->execute.Reset();
  const uint32_t slot = record->slotNumber;
  FreeNameHandles(DDESUB_ROLE_SERVER, slot, *record);
  if (!again()) {
    return;
  }
  SetServerSlot(slot);
  CallDdeSub(DDESUB_UNREGISTER_AND_UNINITIALIZE);
  if (!again()) {
    return;
  }
  SetServerSlot(slot);
  CallDdeSub(DDESUB_UNINITIALIZE);
  if (!again()) {
    return;
  }
  s.serverTable[index].reset();
}

}  // namespace ruzid::bridge
