#include "ddesub/conversation_list.h"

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

}  // namespace

void OpenConvList(int slotIndex) {
  InstanceSlot& slot = State().slots[slotIndex];
  if (slot.hasConvList == ConvListKind::kOwnList) EndOwnList(slot);
  const HSZ service = FromField<HSZ>(slot.hszService);
  const HSZ topic = FromField<HSZ>(slot.hszTopic);
  const HCONVLIST list = DdeConnectList(slot.idInst, service, topic, nullptr, nullptr);
  if (list != nullptr && DdeQueryNextServer(list, nullptr) == nullptr) {
    // A list with no conversation in it: this platform keeps no lists.
    DdeDisconnectList(list);
    slot.conversation = ToField(DdeConnect(slot.idInst, service, topic, nullptr));
    slot.hasConvList = ConvListKind::kOwnList;
    return;
  }
  slot.conversation = ToField(list);
  slot.hasConvList = ConvListKind::kDdemlList;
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
      DdeDisconnectList(FromField<HCONVLIST>(slot.conversation));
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
