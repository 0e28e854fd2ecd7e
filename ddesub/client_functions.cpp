// Client transactions: conversation lists, advise links and the synchronous
// request (the poke and the execute are in send_transactions.h).
#include <algorithm>
#include <cstring>

#include "ddesub/area_fill.h"
#include "ddesub/conversation_list.h"
#include "ddesub/data_area.h"
#include "ddesub/functions.h"
#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/send_transactions.h"
#include "ddesub/shared_steps.h"
#include "ddesub/slot_check.h"
#include "ddesub/trailing_ack.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {
namespace {

// Advise starts and stops wait like the other transactions: a zero timeout
// is an immediate time-out on some DDEML implementations, which then keep no
// link although the server accepted it.
HDDEDATA AdviseTransaction(ConversationHandle conv, StringHandle item, UINT type) {
  TakeQueuedAcks(ToDdeml(conv));
  DWORD resultWord = 0;
  // The result word is read once the transaction has returned.
  const HDDEDATA returned = DdeClientTransaction(nullptr, 0, ToDdeml(conv), ToDdeml(item), CF_TEXT,
                                                 type, kTransactionTimeout, &resultWord);
  return Acknowledged(returned, resultWord);
}

}  // namespace

Outcome ConnectList(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.connectSlotNumber);
  if (!index) return index.Failure();
  static_cast<void>(OpenConvList(*index));
  request.hConvList = State().Slot(*index).conversation;
  return Outcome::Done();
}

Outcome QueryNextServer(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  MakeCurrent(*index);
  request.hConv =
      Field(NextConversation(State().Slot(*index), Kept<ConversationHandle>(request.hConv)));
  return Outcome::Done();
}

Outcome AdviseStartStop(DdeSubRequest& request) {
  const Found<SlotIndex> number = CheckSlotNumber(request.slotNumber);
  if (!number) return number.Failure();
  MakeCurrent(*number);
  const Found<SlotIndex> inUse = CheckSlotInUse(*number);
  if (!inUse) return inUse.Failure();
  if (request.role != DDESUB_ROLE_CLIENT) return Outcome::Failed(DdeSubCode::DDESUB_RC_NOT_CLIENT);
  InstanceSlot& slot = State().Slot(*inUse);
  // The item's use is given back in the instance that made it, even if a
  // nested call gives the slot back during a transaction.
  const InstanceId idInst = slot.idInst;
  // A handle the block's owner holds serves as it is; one made here is
  // given back at the end.
  const StringHandle held = KnownNameHandle(request.clientItem);
  const StringHandle item = held != kNoString ? held : MakeStringHandle(idInst, request.clientItem);
  request.hszClientItem = Field(item);
  const UINT type = request.functionCode == DDESUB_ADVISE_START ? XTYP_ADVSTART : XTYP_ADVSTOP;
  // The conversations walked are the ones the slot held at the start.
  ConversationWalk walk(slot);
  for (ConversationHandle conv = kNoConversation; walk.Next(conv);) {
    slot.lastResult = ToField(AdviseTransaction(conv, item, type));
  }
  if (held == kNoString) DdeFreeStringHandle(ToDdeml(idInst), ToDdeml(item));
  return Outcome::Done();
}

Outcome Request(DdeSubRequest& request, AreaFill* known) {
  // First: delivering a late acknowledgement dispatches messages.
  TakeQueuedAcks(ToDdeml(Kept<ConversationHandle>(request.hConv)));
  const Found<SlotIndex> found = CheckSlotNumber(request.slotNumber);
  if (!found) return found.Failure();
  const SlotIndex index = *found;
  MakeCurrent(index);
  HDDEDATA reply =
      DdeClientTransaction(nullptr, 0, ToDdeml(Kept<ConversationHandle>(request.hConv)),
                           ToDdeml(Kept<StringHandle>(request.hszClientItem)), CF_TEXT,
                           XTYP_REQUEST, kTransactionTimeout, nullptr);
  State().Slot(index).lastResult = ToField(reply);
  uint8_t* const begin = request.data;
  if (reply == nullptr) {
    FillArea(request, known, 0, ' ');
    ddesub_set_data_length(&request, 0);
    return Outcome::Done();
  }
  request.hData = ToField(reply);
  // GetData's zero fill would be overwritten by the spaces below: the text
  // ends at the first zero byte of what was copied, or where the copy ends,
  // and a reply with neither fills the area.
  const DWORD copied = DdeGetData(reply, begin, DDESUB_DATA_SIZE, 0);
  DdeFreeDataHandle(reply);
  const uint32_t copyLength = std::min<DWORD>(copied, DDESUB_DATA_SIZE);
  if (known != nullptr) known->Wrote(copyLength);
  const void* const zero = std::memchr(begin, 0, copyLength);
  const uint32_t textLength = zero != nullptr
                                  ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - begin)
                                  : copyLength;
  ddesub_set_data_length(&request, textLength);
  FillArea(request, known, textLength, ' ');
  // Last: delivering it may run callbacks, and the next transaction on the
  // conversation must not meet it (trailing_ack.h).
  TakeTrailingAck(ToDdeml(Kept<ConversationHandle>(request.hConv)));
  return Outcome::Done();
}

Outcome Disconnect(DdeSubRequest& request) {
  const ConversationHandle conv = Kept<ConversationHandle>(request.hConv);
  ForgetConversation(conv);
  DdeDisconnect(ToDdeml(conv));
  return Outcome::Done();
}

}  // namespace ruzid::ddesub
