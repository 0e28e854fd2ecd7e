// Selects the operation of a request by its four-letter function code,
// folded to lower case in a private copy (the caller's bytes never change).
#ifndef RUZID_BRIDGE_DISPATCHER_H_
#define RUZID_BRIDGE_DISPATCHER_H_

#include <cstdint>
#include <optional>

#include "bridge/call.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// The four bytes of a function code as one word, the first byte lowest.
constexpr uint32_t CodeWord(const char* code) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// The code's word (as CodeWord) with A-Z folded to a-z; every other byte as
// it was.
uint32_t FoldedCodeWord(const char (&functionCode)[4]);

// True for the folded codes of the operations that open a conversation,
// "clnt" and "srvr".
inline bool OpensConversation(uint32_t code) {
  return code == CodeWord("clnt") || code == CodeWord("srvr");
}

// Runs the open that folded `code` names ("clnt" or "srvr") with the
// reference to the record it made, if it made one.
Opened RunOpen(uint32_t code, const Call& call);

// Runs the operation that folded `code` names, one that opens nothing, and
// returns its outcome (RUZID_OK unless the operation says otherwise);
// RUZID_UNKNOWN_FUNCTION when no operation has the code.
Outcome RunOperation(uint32_t code, const Call& call);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DISPATCHER_H_
