// A client transaction of a peer, synchronous, as an application makes it:
// DdeClientTransaction, with the refusal that some DDEML implementations
// report only in the result word taken as a refusal.
#ifndef RUZID_TOOLS_DDEPEER_CLIENT_TRANSACTION_H_
#define RUZID_TOOLS_DDEPEER_CLIENT_TRANSACTION_H_

#include <optional>
#include <string>

#include "ruzid/dde.h"

namespace ruzid::ddepeer {

// How long a peer waits for any synchronous transaction.
constexpr DWORD kTransactionTimeoutMs = 10000;

struct ClientTransaction {
  HCONV conv = nullptr;
  UINT type = 0;  // XTYP_REQUEST, XTYP_POKE, ... with its XTYPF_ flags
  HSZ item = nullptr;
  UINT format = CF_TEXT;
  std::optional<std::string> data;  // the bytes a poke or an execute sends, exactly
  DWORD timeoutMs = kTransactionTimeoutMs;
};

struct TransactionOutcome {
  // The request's data (the caller frees it), or the partner's yes; null
  // when the transaction failed or was refused.
  HDDEDATA reply = nullptr;
  // DDEML returned a reply, but the result word says the partner did not
  // acknowledge: DMLERR_NOTPROCESSED in effect.
  bool refusedInResultWord = false;
};

// Makes the transaction. Reads no error: DdeGetLastError stays the
// caller's to read.
[[nodiscard]] TransactionOutcome RunClientTransaction(const ClientTransaction& transaction);

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_CLIENT_TRANSACTION_H_
