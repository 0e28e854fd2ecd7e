#include "bridge/ddesub_calls.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bridge/host/last_result.h"
#include "bridge/item_data.h"
#include "bridge/module_state.h"

namespace ruzid::bridge::dde {
namespace {

// The work block of the running entry's depth (EntryScope).
WorkBlock& Block() {
  return State().work.Current();
}

DdeSubRequest& Work() {
  return Block().Fields();
}

// The work block's data area, for the layer to write its first `n` bytes:
// the block's knowledge of the area is told, so that its later fills still
// write every byte that differs from their filler.
uint8_t* AreaToWrite(uint32_t n) {
  return Block().AreaToWrite(n);
}

// Calls DDESUB `function` with the block as its fields are now.
[[gnu::always_inline]] inline void CallWith(WorkBlock& block, uint16_t function) {
  host::RecordResult(block.Call(function));
}
void Call(uint16_t function) {
  CallWith(Block(), function);
}

// The returnCode the last call wrote.
DdeSubCode ReturnedCode() {
  return static_cast<DdeSubCode>(Work().returnCode);
}

bool IsClient(Side role) {
  return role == Side::kClient;
}

uint8_t RoleCode(Side role) {
  return IsClient(role) ? DDESUB_ROLE_CLIENT : DDESUB_ROLE_SERVER;
}

void SelectSlot(Side role, SlotNumber slot) {
  DdeSubRequest& work = Work();
  work.slotNumber = static_cast<uint8_t>(slot);
  work.role = RoleCode(role);
}

void SelectSlot(SlotNumber slot) {
  Work().slotNumber = static_cast<uint8_t>(slot);
}

// A release writes instanceCount only when it gives a slot back; a slot not
// in use leaves the field as it was, so it is marked beforehand.
constexpr uint8_t kCountNotReported = 0xFF;

// Calls release `function` (6 or 99); a release that leaves no slot in use
// has ended the module's DDEML instance. True when the release reported a
// count, that is, gave a slot back.
bool Release(uint16_t function) {
  ModuleState& state = State();
  const uint32_t endsBefore = state.instanceEnds;
  Work().instanceCount = kCountNotReported;
  ++state.releasesRunning;
  Call(function);
  --state.releasesRunning;
  const uint8_t count = Work().instanceCount;
  // An open run inside the release (a partner told of its conversation's
  // end) that started a new instance has forgotten the ended one's handles
  // already; what was learnt since belongs to the new instance.
  if (count == 0 && state.instanceEnds == endsBefore) InstanceEnded();
  return count != kCountNotReported;
}

// An open inside a release that reports the count of a new instance (its
// first slot, or none left at all) runs after the ending instance has gone.
void NoteOpenDuringRelease(const SlotOpened& opened, uint8_t count) {
  if (State().releasesRunning == 0) return;
  if (count == 0 || (count == 1 && opened.slot != ddesub::kNoSlot)) InstanceEnded();
}

// Fills the role's service, topic or item field with `name` and tells the
// block's knowledge its length and handle.
void FillService(Side role, const ServiceArg& name) {
  Block().WriteName(
      IsClient(role) ? ddesub::BlockName::kClientService : ddesub::BlockName::kServerService,
      name.bytes, {name.length, name.handle});
}
void FillTopic(Side role, const LongNameArg& name) {
  Block().WriteName(
      IsClient(role) ? ddesub::BlockName::kClientTopic : ddesub::BlockName::kServerTopic,
      name.bytes, {name.length, name.handle});
}
void FillItem(Side role, const LongNameArg& name) {
  Block().WriteName(
      IsClient(role) ? ddesub::BlockName::kClientItem : ddesub::BlockName::kServerItem, name.bytes,
      {name.length, name.handle});
}

}  // namespace

SlotOpened InitializeSlot(Side role, DdeSubEventHandler handler, const ServiceArg& service,
                          const LongNameArg& topic) {
  DdeSubRequest& work = Work();
  const bool client = IsClient(role);
  work.eventHandler = ddesub_handler_ref(handler);
  work.role = RoleCode(role);
  FillService(role, service);
  FillTopic(role, topic);
  if (client) {
    work.hszClientService = 0;
    work.hszClientTopic = 0;
  } else {
    work.hszServerService = 0;
    work.hszServerTopic = 0;
  }
  work.instanceCount = kCountNotReported;
  Call(DDESUB_INITIALIZE);
  SlotOpened opened;
  opened.ddesubCode = ReturnedCode();
  opened.slot = SlotNumber{work.slotNumber};
  opened.hszService = StringHandle{client ? work.hszClientService : work.hszServerService};
  opened.hszTopic = StringHandle{client ? work.hszClientTopic : work.hszServerTopic};
  opened.hConvList = ConversationListHandle{client ? work.hConvList : 0};
  NoteOpenDuringRelease(opened, work.instanceCount);
  return opened;
}

ConversationListHandle ConnectList(SlotNumber slot) {
  DdeSubRequest& work = Work();
  work.connectSlotNumber = static_cast<uint8_t>(slot);
  Call(DDESUB_CONNECT_LIST);
  return ConversationListHandle{work.hConvList};
}

DdeSubCode StartAdvise(SlotNumber slot, const LongNameArg& item) {
  SelectSlot(Side::kClient, slot);
  FillItem(Side::kClient, item);
  Call(DDESUB_ADVISE_START);
  return ReturnedCode();
}

DdeSubCode RegisterService(SlotNumber slot) {
  SelectSlot(slot);
  Call(DDESUB_REGISTER_SERVICE);
  return ReturnedCode();
}

bool UnregisterAndRelease(SlotNumber slot) {
  SelectSlot(Side::kServer, slot);
  return Release(DDESUB_UNREGISTER_AND_UNINITIALIZE);
}

ItemHandle MakeItemHandle(Side role, SlotNumber slot, const LongNameArg& item) {
  DdeSubRequest& work = Work();
  SelectSlot(role, slot);
  FillItem(role, item);
  Call(DDESUB_CREATE_ITEM_HANDLE);
  return ItemHandle{ReturnedCode(),
                    StringHandle{IsClient(role) ? work.hszClientItem : work.hszServerItem}};
}

void FreeServiceHandle(Side role, SlotNumber slot, const ServiceArg& service) {
  SelectSlot(role, slot);
  FillService(role, service);
  Call(DDESUB_FREE_SERVICE_HANDLE);
}

void FreeTopicHandle(Side role, SlotNumber slot, const LongNameArg& topic) {
  SelectSlot(role, slot);
  FillTopic(role, topic);
  Call(DDESUB_FREE_TOPIC_HANDLE);
}

void FreeItemHandle(Side role, SlotNumber slot, const LongNameArg& item) {
  SelectSlot(role, slot);
  FillItem(role, item);
  Call(DDESUB_FREE_ITEM_HANDLE);
}

DataHandle MakeDataHandle(const SlotItem& item, const uint8_t* bytes, uint32_t length) {
  DdeSubRequest& work = Work();
  const uint32_t n = std::min<uint32_t>(length, DDESUB_DATA_SIZE);
  // Only the bytes themselves are written: making the handle zero-fills the
  // area from the end of the text on.
  std::memcpy(AreaToWrite(n), bytes, n);
  ddesub_set_data_length(&work, n);
  SelectSlot(item.slot);
  work.hszServerItem = ddesub::Field(item.hszItem);
  Call(DDESUB_CREATE_DATA_HANDLE);
  return DataHandle{work.hData};
}

DataHandle MakePairListHandle(SlotNumber slot, const std::vector<ConversationNames>& pairs) {
  DdeSubRequest& work = Work();
  constexpr size_t kPairSize = 2 * sizeof(uint32_t);
  const size_t room = DDESUB_DATA_SIZE / kPairSize - 1;  // the 0 pair ends the list
  const size_t count = std::min(pairs.size(), room);
  uint8_t* at = AreaToWrite(static_cast<uint32_t>((count + 1) * kPairSize));
  for (size_t i = 0; i <= count; ++i) {
    const ConversationNames pair = i < count ? pairs[i] : ConversationNames{};
    std::memcpy(at, &pair.hszService, sizeof(uint32_t));
    std::memcpy(at + sizeof(uint32_t), &pair.hszTopic, sizeof(uint32_t));
    at += kPairSize;
  }
  ddesub_set_data_length(&work, static_cast<uint32_t>(at - Block().Area()));
  SelectSlot(slot);
  Call(DDESUB_CREATE_PAIR_LIST);
  return DataHandle{work.hData};
}

void PostAdvise(const SlotItem& item, StringHandle hszTopic) {
  DdeSubRequest& work = Work();
  SelectSlot(item.slot);
  work.hszServerTopic = ddesub::Field(hszTopic);
  work.hszServerItem = ddesub::Field(item.hszItem);
  Call(DDESUB_POST_ADVISE);
}

ReceivedData GetData(DataHandle hData) {
  Work().hData = ddesub::Field(hData);
  Call(DDESUB_GET_DATA);
  return ReceivedData{Block().Area(), Block().ReceivedTextLength()};
}

RequestReply Request(const SlotConversation& to, StringHandle hszItem) {
  DdeSubRequest& work = Work();
  SelectSlot(to.slot);
  work.hConv = ddesub::Field(to.hConv);
  work.hszClientItem = ddesub::Field(hszItem);
  // Request writes hData only when the server answers.
  work.hData = 0;
  Call(DDESUB_REQUEST);
  if (work.hData == 0) return RequestReply{};
  return RequestReply{true, Block().Area(),
                      std::min<uint32_t>(ddesub_data_length(&work), DDESUB_DATA_SIZE)};
}

ConversationHandle QueryNextServer(const SlotConversation& after) {
  DdeSubRequest& work = Work();
  SelectSlot(after.slot);
  work.hConv = ddesub::Field(after.hConv);
  Call(DDESUB_QUERY_NEXT_SERVER);
  return ConversationHandle{work.hConv};
}

void DisconnectSlot(SlotNumber slot) {
  SelectSlot(slot);
  Call(DDESUB_DISCONNECT_SLOT);
}

void Uninitialize(Side role, SlotNumber slot) {
  SelectSlot(role, slot);
  static_cast<void>(Release(DDESUB_UNINITIALIZE));
}

EntryScope::EntryScope() noexcept : work_(State().work), hostBlock_(host::CallBlocks()) {}

}  // namespace ruzid::bridge::dde
