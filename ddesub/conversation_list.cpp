#include "ddesub/conversation_list.h"

#include <vector>

#include "ddesub/handle_value.h"

namespace ruzid::ddesub {
namespace {

// The conversation after `previous` in a list of `kind` held in
// `conversation`; 0 after the last.
uint32_t NextIn(ConvListKind kind, uint32_t conversation, uint32_t previous) {
  if (kind == ConvListKind::kOwnList) return previous == 0 ? conversation : 0;
  return ToField(
      DdeQueryNextServer(FromField<HCONVLIST>(conversation), FromField<HCONV>(previous)));
}

// Ends the library's own list of the slot, if it holds one, and empties it.
void EndOwnList(InstanceSlot& slot) {
  const uint32_t conv = slot.conversation;
  // Emptied first: ending the conversation may run callbacks that look at
  // the slot.
  slot.conversation = 0;
  if (conv != 0) DdeDisconnect(FromField<HCONV>(conv));
}

// What the first query of a new list tells.
struct FirstQuery {
  bool empty = false;            // the list holds no conversation
  UINT error = DMLERR_NO_ERROR;  // the query failed: nothing is known of the list
};

// Queries the first conversation of `list`. No conversation may be the end
// of the list or a failed query, which says nothing of the list; they are
// told apart by asking again with the error an earlier call left taken
// first.
FirstQuery QueryFirst(DWORD idInst, HCONVLIST list) {
  if (DdeQueryNextServer(list, nullptr) != nullptr) return FirstQuery{};
  DdeGetLastError(idInst);
  if (DdeQueryNextServer(list, nullptr) != nullptr) return FirstQuery{};
  const UINT error = DdeGetLastError(idInst);
  return FirstQuery{error == DMLERR_NO_ERROR, error};
}

// Ends DDEML's `list`. When DdeDisconnectList fails, its conversations are
// ended one by one, so that none outlives the slot that made them; when
// they cannot be listed either, the list is ended once more.
void EndDdemlList(DWORD idInst, HCONVLIST list) {
  if (DdeDisconnectList(list) != FALSE) return;
  DdeGetLastError(idInst);
  HCONV conv = DdeQueryNextServer(list, nullptr);
  if (conv == nullptr && DdeGetLastError(idInst) != DMLERR_NO_ERROR) {
    DdeDisconnectList(list);
    return;
  }
  std::vector<HCONV> conversations;
  for (; conv != nullptr; conv = DdeQueryNextServer(list, conv)) conversations.push_back(conv);
  // Listed first: ending one may run callbacks that change the list.
  for (HCONV each : conversations) DdeDisconnect(each);
}

}  // namespace

UINT OpenConvList(int slotIndex) {
  InstanceSlot& slot = State().slots[slotIndex];
  if (slot.hasConvList == ConvListKind::kOwnList) EndOwnList(slot);
  const HSZ service = FromField<HSZ>(slot.hszService);
  const HSZ topic = FromField<HSZ>(slot.hszTopic);
  const uint32_t idInst = slot.idInst;
  const HCONVLIST list = DdeConnectList(idInst, service, topic, nullptr, nullptr);
  slot.hasConvList = ConvListKind::kDdemlList;
  slot.conversation = ToField(list);
  if (list == nullptr) return DMLERR_NO_ERROR;
  const FirstQuery first = QueryFirst(idInst, list);
  if (first.error != DMLERR_NO_ERROR) {
    // A list that cannot be read cannot be used: no conversation of it may
    // outlive the connect.
    slot.conversation = 0;
    EndDdemlList(idInst, list);
    return first.error;
  }
  if (first.empty) {
    // A list with no conversation in it: this platform keeps no lists.
    EndDdemlList(idInst, list);
    slot.conversation = ToField(DdeConnect(idInst, service, topic, nullptr));
    slot.hasConvList = ConvListKind::kOwnList;
  }
  return DMLERR_NO_ERROR;
}

uint32_t NextConversation(const InstanceSlot& slot, uint32_t previous) {
  return NextIn(slot.hasConvList, slot.conversation, previous);
}

bool ConversationWalk::Next(HCONV& conv) {
  if (kind_ != ConvListKind::kDdemlList && kind_ != ConvListKind::kOwnList) {
    // A single conversation: once, as the slot holds it.
    if (started_) return false;
    started_ = true;
    conv = FromField<HCONV>(conversation_);
    return true;
  }
  previous_ = NextIn(kind_, conversation_, previous_);
  conv = FromField<HCONV>(previous_);
  return previous_ != 0;
}

void EndConversations(int slotIndex) {
  InstanceSlot& slot = State().slots[slotIndex];
  switch (slot.hasConvList) {
    case ConvListKind::kDdemlList:
      EndDdemlList(slot.idInst, FromField<HCONVLIST>(slot.conversation));
      break;
    case ConvListKind::kOwnList:
      EndOwnList(slot);
      break;
    default:
      DdeDisconnect(FromField<HCONV>(slot.conversation));
      break;
  }
}

void ForgetConversation(uint32_t hconv) {
  if (hconv == 0) return;
  for (InstanceSlot& slot : State().slots) {
    if (slot.hasConvList == ConvListKind::kOwnList && slot.conversation == hconv)
      slot.conversation = 0;
  }
}

}  // namespace ruzid::ddesub
