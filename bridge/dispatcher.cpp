#include "bridge/dispatcher.h"

#include "bridge/client_operations.h"
#include "bridge/closing.h"
#include "bridge/filter.h"
#include "bridge/server_operations.h"

namespace ruzid::bridge {

uint32_t FoldedCodeWord(const char (&functionCode)[4]) {
  const uint32_t word = CodeWord(functionCode);
  // All four bytes at once: a byte is an upper-case letter when its low
  // seven bits reach 'A' but not 'Z' + 1 and its top bit is clear; adding
  // to the seven bits never carries into the next byte.
  constexpr uint32_t kOnes = 0x01010101u;
  const uint32_t low7 = word & 0x7F7F7F7Fu;
  const uint32_t fromA = low7 + (0x80u - 'A') * kOnes;
  const uint32_t pastZ = low7 + (0x80u - 'Z' - 1) * kOnes;
  const uint32_t upper = fromA & ~pastZ & ~word & 0x80808080u;
  // Bit 5 is clear in every upper-case letter; setting it folds the letter.
  return word | upper >> 2;
}

// The ones a form calls again and again are asked for first.
Outcome RunOperation(uint32_t code, const Call& call) {
  if (code == CodeWord("rqst")) return RequestValues(call);
  if (code == CodeWord("poke")) return SendValues(call, Sending::kPoke);
  if (code == CodeWord("xqt ")) return SendValues(call, Sending::kExecute);
  if (code == CodeWord("recv")) return ReceiveAdvised(call);
  if (code == CodeWord("updt")) return UpdateValues(call);
  if (code == CodeWord("disc")) return Disconnect(call);
  if (code == CodeWord("hold") || code == CodeWord("resm")) {
    State().holdEvents = code == CodeWord("hold");
    return {};
  }
  if (code == CodeWord("term") || code == CodeWord("trmc")) {
    CloseAll(code == CodeWord("term") ? CloseMode::kAll : CloseMode::kOwnedBy, call.host);
    return {};
  }
  if (code == CodeWord("filt")) return FilterText(call);
  if (code == CodeWord("xrqs")) return ReadExecuted(call);
  if (code == CodeWord("prqs")) return ReadPoked(call);
  return Outcome(RUZID_UNKNOWN_FUNCTION);
}

Opened RunOpen(uint32_t code, const Call& call) {
  return code == CodeWord("clnt") ? OpenClient(call) : OpenServer(call);
}

}  // namespace ruzid::bridge
