#include "bridge/dispatcher.h"

#include "bridge/client_operations.h"
#include "bridge/closing.h"
#include "bridge/filter.h"
#include "bridge/server_operations.h"

namespace ruzid::bridge {

// The ones a form calls again and again are asked for first.
std::optional<Outcome> RunOperation(uint32_t code, const Call& call) {
  if (code == CodeWord("rqst")) return RequestValues(call);
  if (code == CodeWord("poke")) return SendValues(call, Sending::kPoke);
  if (code == CodeWord("xqt ")) return SendValues(call, Sending::kExecute);
  if (code == CodeWord("recv")) return ReceiveAdvised(call);
  if (code == CodeWord("updt")) return UpdateValues(call);
  if (code == CodeWord("disc")) return Disconnect(call);
  if (code == CodeWord("hold") || code == CodeWord("resm")) {
    State().holdEvents = code == CodeWord("hold");
    return Outcome();
  }
  if (code == CodeWord("term") || code == CodeWord("trmc")) {
    CloseAll(code == CodeWord("term") ? CloseMode::kAll : CloseMode::kOwnedBy, call.host);
    return Outcome();
  }
  if (code == CodeWord("filt")) return FilterText(call);
  if (code == CodeWord("xrqs")) return ReadExecuted(call);
  if (code == CodeWord("prqs")) return ReadPoked(call);
  return std::nullopt;
}

Opened RunOpen(uint32_t code, const Call& call) {
  return code == CodeWord("clnt") ? OpenClient(call) : OpenServer(call);
}

}  // namespace ruzid::bridge
