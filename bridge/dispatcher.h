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

// The bridge's own codes: lower-case letters, and a space only as the last
// byte ("xqt ").
inline constexpr const char* kFunctionCodes[] = {"clnt", "srvr", "rqst", "poke", "xqt ",
                                                 "recv", "updt", "disc", "hold", "resm",
                                                 "term", "trmc", "filt", "xrqs", "prqs"};

// A word that equals CodeWord(c), for c one of kFunctionCodes, exactly when
// the request's code with A-Z folded to a-z is c (the caller's bytes never
// change). Not the folded code itself: a byte that folds to no letter may
// come out as another byte that is no letter either.
inline uint32_t CodeKey(const char (&functionCode)[4]) {
  // Setting bit 5 of every byte folds A-Z and keeps a-z and the space, and
  // makes a letter of no other byte; it makes a space of the zero byte too,
  // so a zero last byte gets a key no code has (the top bit set).
  const uint32_t key = CodeWord(functionCode) | 0x20202020u;
  return functionCode[3] == 0 ? key | 0x80u : key;
}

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
// nullopt, having run nothing, when no such operation has the code.
std::optional<Outcome> RunOperation(uint32_t code, const Call& call);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DISPATCHER_H_
