#include "bridge/conversation_open.h"

#include <memory>
#include <utility>

#include "bridge/allocation.h"
#include "bridge/conversation_table.h"

namespace ruzid::bridge {

BridgeCode PlusLibraryCode(BridgeCode base, DdeSubCode r) {
  return WithLibraryCode(base, static_cast<uint16_t>(r));
}

std::optional<NewConversation> TakeNewConversation(Side side, const BridgeRequest& request) {
  const bool client = side == Side::kClient;
  ConversationTable& table = client ? State().clientTable : State().serverTable;
  const std::optional<int> free = TakeFreeEntry(table);
  if (!free) {
    return std::nullopt;
  }
  // The room is the low 16 bits of the count, the same mask RegisterItems applies, so 0x10003
  // gives 3 items to both and its index k - 1 stays in range.
  std::unique_ptr<ConversationRecord> made = AllocateRecord(side, request.count);
  if (made == nullptr) {
    return std::nullopt;
  }
  const int index = *free;
  table[static_cast<size_t>(index)] = std::move(made);
  const uint16_t handleBase = client ? kClientHandleBase : kServerHandleBase;
  // Index 0 gives base + 1, so the base itself names no entry.
  return NewConversation{RecordRef(table, index), handleBase + static_cast<uint32_t>(index + 1)};
}

void FillRecordHeader(ConversationRecord& record, const Call& call) {
  const BridgeRequest& request = call.request;
  record.hostHandle = call.host.hostHandle;
  std::memcpy(record.ownerId.data(), call.host.ownerId, record.ownerId.size());
  record.userValue = request.userValue;
  if (record.Kind() == Side::kClient) {
    record.Client().linkMode = LinkMode(request.mode);
  } else {
    record.Server().mode = ServerMode(request.mode);
  }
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
void GiveBackSlot(Side role, dde::SlotNumber slot, const OpenNames& names) {
  dde::FreeTopicHandle(role, slot, {names.topic, names.topicLength});
  dde::FreeServiceHandle(role, slot, {names.service, names.serviceLength});
  if (role == Side::kClient) dde::DisconnectSlot(slot);
  dde::Uninitialize(role, slot);
}

}  // namespace

Live<dde::SlotOpened> InitializeForRecord(Side role, DdeSubEventHandler handler,
                                          const RecordRef& record) {
  const OpenNames names{record->serviceName, record->topicName, record->serviceNameLength,
                        record->topicNameLength};
  Live<dde::SlotOpened> opened = AfterCall(record, [&] {
    return dde::InitializeSlot(role, handler, {names.service, names.serviceLength},
                               {names.topic, names.topicLength});
  });
  if (!opened && opened.value.ddesubCode == DdeSubCode::DDESUB_RC_OK &&
      opened.value.slot != ddesub::kNoSlot) {
    GiveBackSlot(role, opened.value.slot, names);
    opened.value.slot = ddesub::kNoSlot;
  }
  return opened;
}

LiveRecord FreeNameHandles(Side role, ddesub::SlotNumber slot, const RecordRef& record) {
  const dde::LongName topic = record->topicName;
  const dde::ServiceName service = record->serviceName;
  const uint8_t topicLength = record->topicNameLength;
  const uint8_t serviceLength = record->serviceNameLength;
  const dde::StringHandle hszTopic = record->hszTopic;
  const dde::StringHandle hszService = record->hszService;
  return AfterCall(record, [&] {
    dde::FreeTopicHandle(role, slot, {topic, topicLength, dde::HeldHandle{hszTopic}});
    dde::FreeServiceHandle(role, slot, {service, serviceLength, dde::HeldHandle{hszService}});
  });
}

Live<std::optional<uint32_t>> BindItemToHost(const RecordRef& record, ItemBindingRequest request,
                                             host::HostObject object) {
  return AfterCall(record, [&]() -> std::optional<uint32_t> {
    const host::HostAnswer answer = request(object);
    if (answer.status != 0) {
      return std::nullopt;
    }
    return answer.object;
  });
}

ItemOutcome ItemStepDone(const LiveRecord& record, DdeSubCode ddesubCode) {
  if (!record) {
    return ItemOutcome(ItemStep::kStop);
  }
  if (ddesubCode != DdeSubCode::DDESUB_RC_OK) {
    const BridgeCode failure = record->Kind() == Side::kClient
                                   ? BridgeCode::RUZID_CLIENT_ITEM_FAILED
                                   : BridgeCode::RUZID_SERVER_ITEM_FAILED;
    return ItemOutcome(ItemStep::kStop, PlusLibraryCode(failure, ddesubCode));
  }
  return {};
}

std::optional<Outcome> LostOpen(const Outcome& outcome, const RecordRef& record) {
  if (outcome.handle.value_or(0) == 0 || record) {
    return std::nullopt;
  }
  Outcome lost = outcome;
  lost.handle = 0;
  lost.code = BridgeCode::RUZID_BAD_HANDLE;
  return lost;
}

Outcome FinishOpen(const Outcome& outcome, const RecordRef& record) {
  return LostOpen(outcome, record).value_or(outcome);
}

Outcome AbandonConversation(const RecordRef& record, const Outcome& failed,
                            dde::SlotNumber takenSlot) {
  if (takenSlot != ddesub::kNoSlot) {
    const Side role = record->Kind();
    // What follows gives back the slot whether or not the record is still
    // there, and the entry is emptied only if it still holds it.
    static_cast<void>(FreeNameHandles(role, takenSlot, record));
    if (role == Side::kClient) dde::DisconnectSlot(takenSlot);
    dde::Uninitialize(role, takenSlot);
  }
  record.Free();
  return failed.WithHandle(0);
}

}  // namespace ruzid::bridge
