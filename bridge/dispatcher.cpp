#include "bridge/dispatcher.h"

#include <cstring>

#include "bridge/client_operations.h"
#include "bridge/disconnect.h"
#include "bridge/filter.h"
#include "bridge/server_operations.h"
#include "bridge/shutdown.h"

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

std::optional<RecordRef> Dispatch(const Call& call) {
  BridgeRequest& request = call.request;
  request.returnCode = RUZID_OK;
  const std::array<char, 4> code = FoldCode(request.functionCode);
  if (Is(code, "clnt")) {
    return OpenClient(call);
  }
  if (Is(code, "srvr")) {
    return OpenServer(call);
  }
  if (Is(code, "disc")) {
    Disconnect(call);
  } else if (Is(code, "recv")) {
    ReceiveAdvised(call);
  } else if (Is(code, "rqst")) {
    RequestValues(call);
  } else if (Is(code, "poke") || Is(code, "xqt ")) {
    SendValues(call, Is(code, "xqt ") ? Sending::kExecute : Sending::kPoke);
  } else if (Is(code, "hold")) {
    State().holdEvents = 1;
  } else if (Is(code, "resm")) {
    State().holdEvents = 0;
  } else if (Is(code, "term")) {
    CloseAll(CloseMode::kAll, call.host);
  } else if (Is(code, "trmc")) {
    CloseAll(CloseMode::kOwnedBy, call.host);
  } else if (Is(code, "filt")) {
    FilterText(call);
  } else if (Is(code, "updt")) {
    UpdateValues(call);
  } else if (Is(code, "xrqs")) {
    ReadExecuted(call);
  } else if (Is(code, "prqs")) {
    ReadPoked(call);
  } else {
    request.returnCode = RUZID_UNKNOWN_FUNCTION;
  }
  return std::nullopt;
}

}  // namespace ruzid::bridge
