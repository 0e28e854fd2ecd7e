// The words the transcript uses for the numbers that forms and DDE deal in:
// return codes, event numbers, host request numbers, DDEML transaction types
// and errors. A newcomer reads these instead of looking numbers up. The words
// come from the lists of the public headers.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_WORDS_H_
#define RUZID_TOOLS_FORMHOST_SHARED_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace ruzid::formhost {

// The meaning of a bridge return code, including the "+ r" codes
// (the codes the list marks as adding DDESUB's r) with r spelled out.
std::string ReturnCodeMeaning(uint32_t code);

// The value of the return code of the bridge's list that `name` names
// ("RUZID_UNKNOWN_ITEM": 10005; a code that adds DDESUB's r with r named
// after a "+", "RUZID_DDE_INIT_FAILED+DDESUB_RC_NO_CONVERSATION": 12007), or
// nullopt for any other word.
std::optional<uint32_t> ReturnCodeNamed(const std::string& name);

// "advise data", "unregistered", "ended", "execute", "poke"; "event N" otherwise.
std::string EventName(uint32_t eventType);

// A short description of a host request number (21, 1008, 3001, 3155, 3257, 7005).
std::string HostRequestName(uint32_t request);

// The DDEML name of a transaction type ("XTYP_POKE"), or its number in hex.
std::string TransactionName(uint32_t type);

// The DDEML name of an error ("DMLERR_BUSY"), "no error" for 0, or
// "DDEML error N".
std::string DdeErrorName(uint32_t error);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_WORDS_H_
