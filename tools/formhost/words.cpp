#include "words.h"

#include <cstdio>

namespace formhost {
namespace {

// What the subroutine library's own code r means inside a "+ r" code.
std::string LibraryCodeMeaning(uint32_t r) {
  switch (r) {
    case 0:
      return "a name handle is missing";
    case 1:
      return "no DDE instance slot free (ten conversations open) or DDE could not start";
    case 2:
      return "the service name is empty";
    case 4:
      return "DDE refused the service name";
    case 5:
      return "wrong kind of instance";
    case 7:
      return "no server answered for the service and topic";
    case 8:
      return "wrong role";
    case 9:
      return "the instance slot is not in use";
    case 11:
      return "the run-time start-up failed";
    default:
      return "library code " + std::to_string(r);
  }
}

}  // namespace

std::string ReturnCodeMeaning(uint32_t code) {
  switch (code) {
    case 0:
      return "success";
    case 10001:
      return "unknown function code";
    case 10002:
      return "no free client conversation (32 open)";
    case 10004:
      return "handle names no open conversation of this side";
    case 10005:
      return "item name not among the conversation's items";
    case 10006:
      return "operating system not supported";
    case 10007:
      return "a parameter the request needs is missing";
    case 10008:
      return "conversation of the wrong kind for this function";
    case 10009:
      return "the host refused an item's event target";
    case 11002:
      return "no free server conversation (32 open)";
    default:
      break;
  }
  if (code >= 12000 && code < 12100) {
    return "DDE start or connect failed: " + LibraryCodeMeaning(code - 12000);
  }
  // 11000 + r and 11003 + r overlap; making an item handle fails only with
  // the library's 8 or 9, so those two belong to the item.
  if (code == 11003 + 8 || code == 11003 + 9) {
    return "a server item could not be registered: " + LibraryCodeMeaning(code - 11003);
  }
  if (code >= 11000 && code < 11100) {
    return "registering the service failed: " + LibraryCodeMeaning(code - 11000);
  }
  if (code >= 10003 && code < 10100) {
    return "a client item could not be registered: " + LibraryCodeMeaning(code - 10003);
  }
  return "unknown return code";
}

std::string EventName(uint32_t eventType) {
  switch (eventType) {
    case 0:
      return "advise data";
    case 2:
      return "service unregistered";
    case 3:
      return "conversation ended";
    case 4:
      return "execute";
    case 5:
      return "poke";
    default:
      return "event " + std::to_string(eventType);
  }
}

std::string HostRequestName(uint32_t request) {
  switch (request) {
    case 21:
      return "bind item to screen object";
    case 1008:
      return "post form event";
    case 3001:
      return "unbind screen object";
    case 3155:
      return "fetch object text";
    case 3257:
      return "fetch object text (12)";
    case 7005:
      return "show trace line";
    default:
      return "request " + std::to_string(request);
  }
}

std::string TransactionName(uint32_t type) {
  switch (type) {
    case 0x8002:
      return "XTYP_ERROR";
    case 0x4010:
      return "XTYP_ADVDATA";
    case 0x2022:
      return "XTYP_ADVREQ";
    case 0x1030:
      return "XTYP_ADVSTART";
    case 0x8040:
      return "XTYP_ADVSTOP";
    case 0x4050:
      return "XTYP_EXECUTE";
    case 0x1062:
      return "XTYP_CONNECT";
    case 0x8072:
      return "XTYP_CONNECT_CONFIRM";
    case 0x8080:
      return "XTYP_XACT_COMPLETE";
    case 0x4090:
      return "XTYP_POKE";
    case 0x80A2:
      return "XTYP_REGISTER";
    case 0x20B0:
      return "XTYP_REQUEST";
    case 0x80C2:
      return "XTYP_DISCONNECT";
    case 0x80D2:
      return "XTYP_UNREGISTER";
    case 0x20E2:
      return "XTYP_WILDCONNECT";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
      return text;
    }
  }
}

}  // namespace formhost
