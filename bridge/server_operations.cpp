// The server side: "srvr", "updt", "prqs", "xrqs" and closing a server
// conversation. Once a record has its slot, every DDESUB call is preceded by
// setting slotNumber, role 2 and the fields it reads; after a call that may
// re-enter the bridge the record is looked up again.
#include <cstring>

#include "bridge/allocation.h"
#include "bridge/close.h"
#include "bridge/conversation_table.h"
#include "bridge/dde_call.h"
#include "bridge/host/host_requests.h"
#include "bridge/item_data.h"
#include "bridge/operations.h"
#include "bridge/post_advise.h"
#include "bridge/registration.h"
#include "bridge/return_codes.h"
#include "bridge/server_value.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {
namespace {

template <size_t N>
void CopyField(std::array<uint8_t, N>& to, const char (&from)[N]) {
  std::memcpy(to.data(), from, N);
}

void SetServerSlot(uint32_t slot) {
  DdeSubRequest& work = State().work;
  work.slotNumber = static_cast<uint8_t>(slot);
  work.role = DDESUB_ROLE_SERVER;
}

// Step A: frees the service and topic string handles of a server record,
// for `slot`.
void FreeNameHandles(const ConversationRecord& record, uint32_t slot) {
  ModuleState& s = State();
  const std::array<uint8_t, 256> topic = record.topicName;
  const std::array<uint8_t, 32> service = record.serviceName;
  SetServerSlot(slot);
  FillName(s.work.serverTopic, topic);
  CallDdeSub(DDESUB_FREE_TOPIC_HANDLE);
  SetServerSlot(slot);
  FillServiceName(s.work.serverService, service);
  CallDdeSub(DDESUB_FREE_SERVICE_HANDLE);
}

// Gives up a server record that "srvr" could not complete.
void AbandonServer(BridgeRequest& request, int index, const ConversationRecord* record) {
  ModuleState& s = State();
  if (StillOpen(s.serverTable, index, record) != nullptr) s.serverTable[index].reset();
  request.handle = 0;
}

void RegisterServerItems(const Call& call, int index, ConversationRecord* record) {
  ModuleState& s = State();
  BridgeRequest& request = call.request;
  ItemEntry* entries = call.items();
  record->itemCount = static_cast<uint16_t>(request.count & 0xFFFFu);
  const uint32_t itemCount = record->itemCount;
  uint32_t k = 1;
  for (; k <= itemCount; ++k) {
    const ItemEntry& entry = entries[k - 1];
    if (IsBlankName(entry.itemName)) break;
    ServerItem& item = record->serverItems[k - 1];
    CopyField(item.itemName, entry.itemName);
    SetServerSlot(record->slotNumber);
    FillName(s.work.serverItem, item.itemName);
    CallDdeSub(DDESUB_CREATE_ITEM_HANDLE);
    const uint16_t r = s.work.returnCode;
    const uint32_t hszItem = s.work.hszServerItem;
    record = StillOpen(s.serverTable, index, record);
    if (record == nullptr) return;
    if (r != 0) {
      request.returnCode = rc::Plus(rc::kServerItemFailed, r);
      record->itemCount = static_cast<uint16_t>(k - 1);
      return;
    }
    {
      ServerItem& made = record->serverItems[k - 1];
      made.hszItem = hszItem;
      made.value.Reset();
      made.poked.Reset();
      made.eventTarget = entry.itemValue;
    }
    const uint32_t target = entry.itemValue;
    s.lastResult = host::RegisterServerItem(s.hostCall, target, record->hostHandle);
    const bool accepted = s.hostCall.hostStatus == 0;
    const uint32_t object = s.hostCall.hostObject;
    record = StillOpen(s.serverTable, index, record);
    if (record == nullptr) return;
    if (accepted) {
      record->serverItems[k - 1].eventObject = object;
      RegisterUpdate(target);
      record = StillOpen(s.serverTable, index, record);
      if (record == nullptr) return;
    } else {
      request.returnCode = rc::kHostRefusedItem;
      record->serverItems[k - 1].eventTarget = 0;
    }
  }
  record->itemCount = static_cast<uint16_t>(k - 1);
  request.count = k - 1;
}

// The server record named by the request, of kind 2; null with returnCode
// set otherwise.
ConversationRecord* ServerRecord(const Call& call) {
  ConversationRecord* record = CheckServerHandle(call.request);
  if (record == nullptr) return nullptr;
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
  const std::optional<int> free = TakeFreeEntry(s.serverTable);
  if (!free) {
    request.returnCode = rc::kNoFreeServer;
    return;
  }
  const int index = *free;
  std::unique_ptr<ConversationRecord> made = AllocateRecord(kServerKind, request.count);
  if (made == nullptr) {
    request.returnCode = rc::kNoFreeServer;
    return;
  }
  ConversationRecord* record = made.get();
  s.serverTable[index] = std::move(made);
  request.handle = kServerHandleBase + static_cast<uint32_t>(index + 1);

  s.work.eventHandler = ddesub_handler_ref(&RUZID0SERVER);
  record->hostHandle = call.host.hostHandle;
  std::memcpy(record->ownerId.data(), call.host.ownerId, record->ownerId.size());
  record->userValue = request.userValue;
  record->linkMode = request.mode;
  CopyField(record->serviceName, request.serviceName);
  CopyField(record->topicName, request.topicName);

  s.work.role = DDESUB_ROLE_SERVER;
  FillServiceName(s.work.serverService, record->serviceName);
  FillName(s.work.serverTopic, record->topicName);
  CallDdeSub(DDESUB_INITIALIZE);
  uint16_t r = s.work.returnCode;
  const uint8_t slot = s.work.slotNumber;
  const uint32_t hszService = s.work.hszServerService;
  const uint32_t hszTopic = s.work.hszServerTopic;
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) return;
  if (r != 0 || hszService == 0 || hszTopic == 0) {
    request.returnCode = rc::Plus(rc::kDdeInitFailed, r);
    // Initialize took a slot only when it succeeded; then its handles and
    // the slot itself are given back.
    if (r == 0) {
      FreeNameHandles(*record, slot);
      SetServerSlot(slot);
      CallDdeSub(DDESUB_UNINITIALIZE);
    }
    AbandonServer(request, index, record);
    return;
  }
  record->slotNumber = slot;
  record->hszService = hszService;
  record->hszTopic = hszTopic;

  SetServerSlot(slot);
  CallDdeSub(DDESUB_REGISTER_SERVICE);
  r = s.work.returnCode;
  record = StillOpen(s.serverTable, index, record);
  if (record == nullptr) return;
  if (r != 0) {
    request.returnCode = rc::Plus(rc::kServiceRegistrationFailed, r);
    FreeNameHandles(*record, slot);
    SetServerSlot(slot);
    CallDdeSub(DDESUB_UNINITIALIZE);
    AbandonServer(request, index, record);
    return;
  }

  if (s.hszSystemTopic == 0) {
    SetServerSlot(slot);
    std::memset(s.work.serverItem, ' ', sizeof s.work.serverItem);
    std::memcpy(s.work.serverItem, "System", 6);
    CallDdeSub(DDESUB_CREATE_ITEM_HANDLE);
    if (s.work.returnCode == 0) s.hszSystemTopic = s.work.hszServerItem;
    record = StillOpen(s.serverTable, index, record);
    if (record == nullptr) return;
  }

  RegisterServerItems(call, index, record);
}

void UpdateValues(const Call& call) {
  BridgeRequest& request = call.request;
  ConversationRecord* record = ServerRecord(call);
  if (record == nullptr) return;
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
  if (record == nullptr) return;
  CopyBuffers(call);
  RunDataLoop(call, true, [&](int entry, int item) {
    const ValueBlock& poked = record->serverItems[item - 1].poked;
    DeliverValue(call.items()[entry], CallBuffer(call, entry), poked.bytes.get(), poked.length);
  });
}

void ReadExecuted(const Call& call) {
  ConversationRecord* record = ServerRecord(call);
  if (record == nullptr) return;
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
  if (index < 0 || index >= kTableSize) return;
  ConversationRecord* record = s.serverTable[index].get();
  if (record == nullptr || record->closing) return;
  record->closing = true;
  auto again = [&] { return (record = StillOpen(s.serverTable, index, record)) != nullptr; };

  for (uint32_t k = 0; k < record->itemCount && k < record->serverItems.size(); ++k) {
    SetServerSlot(record->slotNumber);
    FillName(s.work.serverItem, record->serverItems[k].itemName);
    CallDdeSub(DDESUB_FREE_ITEM_HANDLE);
    if (!again()) return;
    const uint32_t target = record->serverItems[k].eventTarget;
    if (target != 0) {
      s.lastResult = host::ReleaseItem(s.hostCall, target, record->hostHandle);
      const bool released = s.hostCall.hostStatus == 0;
      if (!again()) return;
      if (released) {
        WithdrawUpdate(target);
        if (!again()) return;
        record->serverItems[k].eventTarget = 0;
        record->serverItems[k].eventObject = 0;
      }
    }
    record->serverItems[k].value.Reset();
    record->serverItems[k].poked.Reset();
  }
  record->execute.Reset();
  const uint32_t slot = record->slotNumber;
  FreeNameHandles(*record, slot);
  if (!again()) return;
  SetServerSlot(slot);
  CallDdeSub(DDESUB_UNREGISTER_AND_UNINITIALIZE);
  if (!again()) return;
  SetServerSlot(slot);
  CallDdeSub(DDESUB_UNINITIALIZE);
  if (!again()) return;
  s.serverTable[index].reset();
}

}  // namespace ruzid::bridge
