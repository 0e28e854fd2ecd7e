// Client transactions: conversation lists, advise links and the synchronous
// request, poke and execute transactions.
#include <algorithm>
#include <cstring>

#include "ddesub/area_fill.h"
#include "ddesub/conversation_list.h"
#include "ddesub/data_area.h"
#include "ddesub/functions.h"
#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/shared_steps.h"
#include "ddesub/slot_check.h"
#include "ddesub/trailing_ack.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {
namespace {

constexpr DWORD kTransactionTimeout = 10000;  // milliseconds

// What a transaction that the server answers with an acknowledgement
// returned, judged by its result word too: some DDEML implementations
// return TRUE for a transaction the server refused and leave the refusal
// in the result word only. A refused one is 0, as elsewhere.
HDDEDATA Acknowledged(HDDEDATA result, DWORD resultWord) {
  return result != nullptr && (resultWord & DDE_FACK) != 0 ? result : nullptr;
}

// Advise starts and stops wait like the other transactions: a zero timeout
// is an immediate time-out on some DDEML implementations, which then keep no
// link although the server accepted it.
HDDEDATA AdviseTransaction(HCONV conv, HSZ item, UINT type) {
  TakeQueuedAcks(conv);
  DWORD resultWord = 0;
  // The result word is read once the transaction has returned.
  const HDDEDATA returned =
      DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, type, kTransactionTimeout, &resultWord);
  return Acknowledged(returned, resultWord);
}

enum class Sent : uint8_t { kPoke, kExecute };

// Sends the first dataLength bytes of the area as a poke or an execute.
void SendData(DdeSubRequest& request, Sent kind) {
  // First: delivering a late acknowledgement dispatches messages.
  TakeQueuedAcks(FromField<HCONV>(request.hConv));
  const int index = CheckSlotRange(request);
  if (index < 0) return;
  const uint32_t length = ReadableLength(request);
  // Taken before the transaction: a nested call during it may give the slot
  // back, and the error to report is the one of this instance.
  const uint32_t idInst = State().slots[index].idInst;
  const bool execute = kind == Sent::kExecute;
  DWORD resultWord = 0;
  const HDDEDATA returned = DdeClientTransaction(
      request.data, length, FromField<HCONV>(request.hConv),
      execute ? nullptr : FromField<HSZ>(request.hszClientItem), execute ? 0 : CF_TEXT,
      execute ? XTYP_EXECUTE : XTYP_POKE, kTransactionTimeout, &resultWord);
  const HDDEDATA result = Acknowledged(returned, resultWord);
  State().slots[index].lastResult = ToField(result);
  if (result != nullptr) return;
  ReportLastError(request, idInst);
  // Refused although DDEML returned TRUE: it may name no error for it.
  if (returned != nullptr && request.ddeError == DMLERR_NO_ERROR) {
    request.ddeError = DMLERR_NOTPROCESSED;
  }
}

}  // namespace

void ConnectList(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.connectSlotNumber);
  if (index < 0) return;
  static_cast<void>(OpenConvList(index));
  request.hConvList = State().slots[index].conversation;
}

void QueryNextServer(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  State().currentSlot = index;
  request.hConv = NextConversation(State().slots[index], request.hConv);
}

void AdviseStartStop(DdeSubRequest& request) {
  const int index = CheckSlotInUse(request);
  if (index < 0) return;
  if (request.role != DDESUB_ROLE_CLIENT) {
    request.returnCode = DDESUB_RC_NOT_CLIENT;
    return;
  }
  InstanceSlot& slot = State().slots[index];
  // The item's use is given back in the instance that made it, even if a
  // nested call gives the slot back during a transaction.
  const uint32_t idInst = slot.idInst;
  // A handle the block's owner holds serves as it is; one made here is
  // given back at the end.
  const uint32_t held = KnownNameHandle(request.clientItem);
  const uint32_t item = held != 0 ? held : MakeStringHandle(idInst, request.clientItem);
  request.hszClientItem = item;
  const UINT type = request.functionCode == DDESUB_ADVISE_START ? XTYP_ADVSTART : XTYP_ADVSTOP;
  // The conversations walked are the ones the slot held at the start.
  ConversationWalk walk(slot);
  for (HCONV conv = nullptr; walk.Next(conv);) {
    slot.lastResult = ToField(AdviseTransaction(conv, FromField<HSZ>(item), type));
  }
  if (held == 0) DdeFreeStringHandle(idInst, FromField<HSZ>(item));
}

void Request(DdeSubRequest& request, AreaFill* known) {
  // First: delivering a late acknowledgement dispatches messages.
  TakeQueuedAcks(FromField<HCONV>(request.hConv));
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  State().currentSlot = index;
  HDDEDATA reply = DdeClientTransaction(nullptr, 0, FromField<HCONV>(request.hConv),
                                        FromField<HSZ>(request.hszClientItem), CF_TEXT,
                                        XTYP_REQUEST, kTransactionTimeout, nullptr);
  State().slots[index].lastResult = ToField(reply);
  uint8_t* const begin = request.data;
  if (reply == nullptr) {
    FillArea(request, known, 0, ' ');
    ddesub_set_data_length(&request, 0);
    return;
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
  TakeTrailingAck(FromField<HCONV>(request.hConv));
}

void Disconnect(DdeSubRequest& request) {
  ForgetConversation(request.hConv);
  DdeDisconnect(FromField<HCONV>(request.hConv));
}

void Poke(DdeSubRequest& request) {
  SendData(request, Sent::kPoke);
}

void Execute(DdeSubRequest& request) {
  SendData(request, Sent::kExecute);
}

}  // namespace ruzid::ddesub
