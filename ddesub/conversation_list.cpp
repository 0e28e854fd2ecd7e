#include "ddesub/conversation_list.h"

#include <vector>

#include "ddesub/handle_value.h"

namespace ruzid::ddesub {
namespace {

// The conversation after `previous` in a list of `kind` held in
// `conversation`; none after the last.
ConversationHandle NextIn(ConvListKind kind, uint32_t conversation, ConversationHandle previous) {
  if (kind == ConvListKind::kOwnList) {
    return previous == kNoConversation ? ConversationHandle{conversation} : kNoConversation;
  }
  return FromDdeml(
      DdeQueryNextServer(ToDdeml(ConversationListHandle{conversation}), ToDdeml(previous)));
}

// Ends the library's own list of the slot, if it holds one, and empties it.
void EndOwnList(InstanceSlot& slot) {
  const ConversationHandle conv = slot.Single();
  // Emptied first: ending the conversation may run callbacks that look at
  // the slot.
  slot.conversation = 0;
  if (conv != kNoConversation) DdeDisconnect(ToDdeml(conv));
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

UINT OpenConvList(SlotIndex index) {
  InstanceSlot& slot = State().Slot(index);
  if (slot.hasConvList == ConvListKind::kOwnList) EndOwnList(slot);
  const HSZ service = ToDdeml(slot.hszService);
  const HSZ topic = ToDdeml(slot.hszTopic);
  const DWORD idInst = ToDdeml(slot.idInst);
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

ConversationHandle NextConversation(const InstanceSlot& slot, ConversationHandle previous) {
  return NextIn(slot.hasConvList, slot.conversation, previous);
}

bool ConversationWalk::Next(ConversationHandle& conv) {
  if (kind_ != ConvListKind::kDdemlList && kind_ != ConvListKind::kOwnList) {
    // A single conversation: once, as the slot holds it.
    if (started_) return false;
    started_ = true;
    conv = ConversationHandle{conversation_};
    return true;
  }
  previous_ = NextIn(kind_, conversation_, previous_);
  conv = previous_;
  return previous_ != kNoConversation;
}

void EndConversations(SlotIndex index) {
  InstanceSlot& slot = State().Slot(index);
  switch (slot.hasConvList) {
    case ConvListKind::kDdemlList:
      EndDdemlList(ToDdeml(slot.idInst), ToDdeml(slot.List()));
      break;
    case ConvListKind::kOwnList:
      EndOwnList(slot);
      break;
    default:
      DdeDisconnect(ToDdeml(slot.Single()));
      break;
  }
}

void ForgetConversation(ConversationHandle hconv) {
  if (hconv == kNoConversation) return;
  for (InstanceSlot& slot : State().slots) {
    if (slot.hasConvList == ConvListKind::kOwnList && slot.Single() == hconv) slot.conversation = 0;
  }
}

}  // namespace ruzid::ddesub
