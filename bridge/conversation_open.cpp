#include "bridge/conversation_open.h"

#include <memory>
#include <utility>

#include "bridge/allocation.h"
#include "bridge/conversation_table.h"
#include "bridge/shutdown.h"

namespace ruzid::bridge {
namespace {

// A "+ r" code: the bridge's base code plus DDESUB's returnCode, in the
// 16-bit field.
uint16_t PlusLibraryCode(uint16_t base, uint16_t r) {
  return static_cast<uint16_t>(base + r);
}

}  // namespace

std::optional<RecordRef> TakeNewConversation(ConversationTable& table, uint8_t kind,
                                             uint16_t handleBase, BridgeRequest& request) {
  const std::optional<int> free = TakeFreeEntry(table);
  if (!free) {
    return std::nullopt;
  }
  std::unique_ptr<ConversationRecord> made = AllocateRecord(kind, request.count);
  if (made == nullptr) {
    return std::nullopt;
  }
  const int index = *free;
  table[static_cast<size_t>(index)] = std::move(made);
  request.handle = handleBase + static_cast<uint32_t>(index + 1);
  return RecordRef(table, index);
}

void FillRecordHeader(ConversationRecord& record, const Call& call) {
  const BridgeRequest& request = call.request;
  record.hostHandle = call.host.hostHandle;
  std::memcpy(record.ownerId.data(), call.host.ownerId, record.ownerId.size());
  record.userValue = request.userValue;
  record.linkMode = request.mode;
  CopyName(record.serviceName, request.serviceName);
  CopyName(record.topicName, request.topicName);
  record.serviceNameLength = HandleTextLength(record.serviceName);
  record.topicNameLength = HandleTextLength(record.topicName);
}

void TakeSlot(ConversationRecord& record, const dde::SlotOpened& opened) {
  record.slotNumber = opened.slot;
  record.hszService = opened.hszService;
  record.hszTopic = opened.hszTopic;
}

namespace {

// Gives back what Initialize made for an open whose record is gone: the name
// handles, the conversations of a client's connect, the slot.
void GiveBackSlot(uint8_t role, uint32_t slot, const OpenNames& names) {
  dde::FreeTopicHandle(role, slot, {names.topic, names.topicLength});
  dde::FreeServiceHandle(role, slot, {names.service, names.serviceLength});
  if (role == DDESUB_ROLE_CLIENT) dde::DisconnectSlot(slot);
  dde::Uninitialize(role, slot);
}

}  // namespace

dde::SlotOpened InitializeForRecord(uint8_t role, DdeSubEventHandler handler,
                                    const RecordRef& record) {
  const OpenNames names{record->serviceName, record->topicName, record->serviceNameLength,
                        record->topicNameLength};
  dde::SlotOpened opened = dde::InitializeSlot(role, handler, {names.service, names.serviceLength},
                                               {names.topic, names.topicLength});
  if (!record && opened.returnCode == DDESUB_RC_OK && opened.slot != 0) {
    GiveBackSlot(role, opened.slot, names);
    opened.slot = 0;
  }
  return opened;
}

std::optional<uint32_t> BindItemToHost(ItemBindingRequest request, host::HostObject object) {
  const host::HostAnswer answer = request(object);
  if (answer.status != 0) {
    return std::nullopt;
  }
  return answer.object;
}

bool ItemStepDone(BridgeRequest& request, const RecordRef& record, uint32_t k, uint16_t failure,
                  uint16_t r) {
  if (!record) {
    return false;
  }
  if (r != DDESUB_RC_OK) {
    request.returnCode = PlusLibraryCode(failure, r);
    record->itemCount = static_cast<uint16_t>(k - 1);
    return false;
  }
  return true;
}

bool FinishOpen(BridgeRequest& request, const RecordRef& record) {
  if (request.handle == 0 || record) {
    return false;
  }
  request.handle = 0;
  request.returnCode = RUZID_BAD_HANDLE;
  return true;
}

void AbandonConversation(BridgeRequest& request, const RecordRef& record, uint16_t failure,
                         uint16_t r, uint32_t takenSlot) {
  request.returnCode = PlusLibraryCode(failure, r);
  if (takenSlot != 0) {
    const uint8_t role = record->kind == kClientKind ? DDESUB_ROLE_CLIENT : DDESUB_ROLE_SERVER;
    FreeNameHandles(role, takenSlot, *record);
    if (role == DDESUB_ROLE_CLIENT) dde::DisconnectSlot(takenSlot);
    dde::Uninitialize(role, takenSlot);
  }
  record.Free();
  request.handle = 0;
}

}  // namespace ruzid::bridge
