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

std::optional<NewConversation> TakeNewConversation(Side side, const BridgeRequest& request) {
  const bool client = side == Side::kClient;
  ConversationTable& table = client ? State().clientTable : State().serverTable;
  const std::optional<int> free = TakeFreeEntry(table);
  if (!free) {
    return std::nullopt;
  }
  std::unique_ptr<ConversationRecord> made =
      AllocateRecord(client ? kClientKind : kServerKind, request.count);
  if (made == nullptr) {
    return std::nullopt;
  }
  const int index = *free;
  table[static_cast<size_t>(index)] = std::move(made);
  const uint16_t handleBase = client ? kClientHandleBase : kServerHandleBase;
  return NewConversation{RecordRef(table, index), handleBase + static_cast<uint32_t>(index + 1)};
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
  if (!record && opened.ddesubCode == DDESUB_RC_OK && opened.slot != 0) {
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

ItemOutcome ItemStepDone(const RecordRef& record, uint32_t k, uint16_t failure, uint16_t r) {
  if (!record) {
    return ItemOutcome(ItemStep::kStop);
  }
  if (r != DDESUB_RC_OK) {
    record->itemCount = static_cast<uint16_t>(k - 1);
    return ItemOutcome(ItemStep::kStop, PlusLibraryCode(failure, r));
  }
  return {};
}

std::optional<Outcome> LostOpen(const Outcome& outcome, const RecordRef& record) {
  if (outcome.handle.value_or(0) == 0 || record) {
    return std::nullopt;
  }
  Outcome lost = outcome;
  lost.handle = 0;
  lost.code = RUZID_BAD_HANDLE;
  return lost;
}

Outcome FinishOpen(const Outcome& outcome, const RecordRef& record) {
  return LostOpen(outcome, record).value_or(outcome);
}

Outcome AbandonConversation(const RecordRef& record, uint16_t failure, uint16_t r,
                            uint32_t takenSlot) {
  if (takenSlot != 0) {
    const uint8_t role = record->kind == kClientKind ? DDESUB_ROLE_CLIENT : DDESUB_ROLE_SERVER;
    FreeNameHandles(role, takenSlot, *record);
    if (role == DDESUB_ROLE_CLIENT) dde::DisconnectSlot(takenSlot);
    dde::Uninitialize(role, takenSlot);
  }
  record.Free();
  return Outcome(PlusLibraryCode(failure, r)).WithHandle(0);
}

}  // namespace ruzid::bridge
