// The client's poke and execute (functions 50 and 51), and the steps every
// client transaction shares. Inline: a form pokes and executes again and
// again, and these are most of DDESUB's own work in them.
#ifndef RUZID_DDESUB_SEND_TRANSACTIONS_H_
#define RUZID_DDESUB_SEND_TRANSACTIONS_H_

#include "ddesub/data_area.h"
#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/outcome.h"
#include "ddesub/shared_steps.h"
#include "ddesub/slot_check.h"
#include "ddesub/trailing_ack.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

inline constexpr DWORD kTransactionTimeout = 10000;  // milliseconds

// What a transaction that the server answers with an acknowledgement
// returned, judged by its result word too: some DDEML implementations
// return TRUE for a transaction the server refused and leave the refusal
// in the result word only. A refused one is 0, as elsewhere.
inline HDDEDATA Acknowledged(HDDEDATA result, DWORD resultWord) {
  return result != nullptr && (resultWord & DDE_FACK) != 0 ? result : nullptr;
}

enum class Sent : uint8_t { kPoke, kExecute };

// Sends the first dataLength bytes of the area as a poke or an execute.
[[gnu::always_inline]] inline Outcome SendData(DdeSubRequest& request, Sent kind) {
  // First: delivering a late acknowledgement dispatches messages.
  TakeQueuedAcks(ToDdeml(Kept<ConversationHandle>(request.hConv)));
  const Found<SlotIndex> found = CheckSlotNumber(request.slotNumber);
  if (!found) return found.Failure();
  const SlotIndex index = *found;
  MakeCurrent(index);
  const uint32_t length = ReadableLength(request);
  // Taken before the transaction: a nested call during it may give the slot
  // back, and the error to report is the one of this instance.
  const InstanceId idInst = State().Slot(index).idInst;
  const bool execute = kind == Sent::kExecute;
  DWORD resultWord = 0;
  const HDDEDATA returned = DdeClientTransaction(
      request.data, length, ToDdeml(Kept<ConversationHandle>(request.hConv)),
      execute ? nullptr : ToDdeml(Kept<StringHandle>(request.hszClientItem)), execute ? 0 : CF_TEXT,
      execute ? XTYP_EXECUTE : XTYP_POKE, kTransactionTimeout, &resultWord);
  const HDDEDATA result = Acknowledged(returned, resultWord);
  State().Slot(index).lastResult = ToField(result);
  if (result != nullptr) return Outcome::Done();
  const Outcome refused = Outcome::Error(LastError(idInst));
  // Refused although DDEML returned TRUE: it may name no error for it.
  if (returned != nullptr && refused.ddeError == DMLERR_NO_ERROR) {
    return Outcome::Error(DMLERR_NOTPROCESSED);
  }
  return refused;
}

// 50
[[gnu::always_inline]] inline Outcome Poke(DdeSubRequest& request) {
  return SendData(request, Sent::kPoke);
}

// 51
[[gnu::always_inline]] inline Outcome Execute(DdeSubRequest& request) {
  return SendData(request, Sent::kExecute);
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_SEND_TRANSACTIONS_H_
