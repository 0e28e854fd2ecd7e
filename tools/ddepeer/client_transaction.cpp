#include "tools/ddepeer/client_transaction.h"

namespace ruzid::ddepeer {

TransactionOutcome RunClientTransaction(const ClientTransaction& transaction) {
  std::string bytes = transaction.data.value_or(std::string());  // DDEML takes them as writable
  DWORD resultWord = 0;
  TransactionOutcome outcome;
  outcome.reply = DdeClientTransaction(
      transaction.data ? reinterpret_cast<LPBYTE>(bytes.data()) : nullptr,
      static_cast<DWORD>(bytes.size()), transaction.conv, transaction.item, transaction.format,
      transaction.type, transaction.timeoutMs, &resultWord);
  // A transaction answered with an acknowledgement may return TRUE although
  // the partner refused it: the refusal is then only in the result word.
  const bool acknowledged = transaction.type == XTYP_REQUEST || (resultWord & DDE_FACK) != 0;
  if (outcome.reply != nullptr && !acknowledged) {
    outcome.reply = nullptr;
    outcome.refusedInResultWord = true;
  }
  return outcome;
}

}  // namespace ruzid::ddepeer
