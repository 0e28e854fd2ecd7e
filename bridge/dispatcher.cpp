#include "bridge/dispatcher.h"

#include <cstring>

#include "bridge/client_operations.h"
#include "bridge/closing.h"
#include "bridge/filter.h"
#include "bridge/server_operations.h"

namespace ruzid::bridge {
namespace {

bool Is(const std::array<char, 4>& code, const char (&name)[5]) {
  return std::memcmp(code.data(), name, 4) == 0;
}

}  // namespace

std::array<char, 4> FoldCode(const char (&functionCode)[4]) {
  std::array<char, 4> code;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = functionCode[i];
    code[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return code;
}

namespace {

// The operations that open nothing. The ones a form calls again and again
// are asked for first.
Outcome RunOperation(const std::array<char, 4>& code, const Call& call) {
  if (Is(code, "rqst")) return RequestValues(call);
  if (Is(code, "poke")) return SendValues(call, Sending::kPoke);
  if (Is(code, "xqt ")) return SendValues(call, Sending::kExecute);
  if (Is(code, "recv")) return ReceiveAdvised(call);
  if (Is(code, "updt")) return UpdateValues(call);
  if (Is(code, "disc")) return Disconnect(call);
  if (Is(code, "hold")) {
    State().holdEvents = true;
    return {};
  }
  if (Is(code, "resm")) {
    State().holdEvents = false;
    return {};
  }
  if (Is(code, "term") || Is(code, "trmc")) {
    CloseAll(Is(code, "term") ? CloseMode::kAll : CloseMode::kOwnedBy, call.host);
    return {};
  }
  if (Is(code, "filt")) return FilterText(call);
  if (Is(code, "xrqs")) return ReadExecuted(call);
  if (Is(code, "prqs")) return ReadPoked(call);
  return Outcome(RUZID_UNKNOWN_FUNCTION);
}

}  // namespace

Opened Dispatch(const Call& call) {
  const std::array<char, 4> code = FoldCode(call.request.functionCode);
  if (Is(code, "clnt")) return OpenClient(call);
  if (Is(code, "srvr")) return OpenServer(call);
  return Opened(RunOperation(code, call));
}

}  // namespace ruzid::bridge
