#include "tools/formhost/shared/words.h"

#include <cstdint>
#include <cstdio>

#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"

namespace ruzid::formhost {
namespace {

// The "+ r" codes carry DDESUB's returnCode r in up to two decimal digits.
constexpr uint32_t kLibraryCodeSpan = 100;

// What the subroutine library's own code r means inside a "+ r" code. An r
// of 0 there is a step that reported success but made no name handle.
std::string LibraryCodeMeaning(uint32_t r) {
  if (r == DDESUB_RC_OK) {
    return "a name handle is missing";
  }
  if (r <= UINT16_MAX) {
    if (const char* meaning = ruzid::DdeSubCodeMeaning(static_cast<ruzid::DdeSubCode>(r))) {
      return meaning;
    }
  }
  return "library code " + std::to_string(r);
}

// The code of the bridge's list that `code` is, or nullopt.
std::optional<ruzid::BridgeCode> ListedCode(uint32_t code) {
  if (code > UINT16_MAX) {
    return std::nullopt;
  }
  const auto listed = static_cast<ruzid::BridgeCode>(code);
  if (ruzid::BridgeCodeName(listed) == nullptr) {
    return std::nullopt;
  }
  return listed;
}

// The meaning of a code that is not "+ r", or null.
const char* FixedCodeMeaning(uint32_t code) {
  const std::optional<ruzid::BridgeCode> listed = ListedCode(code);
  if (!listed || ruzid::BridgeCodeAddsLibraryCode(*listed)) {
    return nullptr;
  }
  return ruzid::BridgeCodeMeaning(*listed);
}

// The meaning of the "+ r" code `base`.
const char* AddedCodeMeaning(uint32_t base) {
  const std::optional<ruzid::BridgeCode> listed = ListedCode(base);
  if (!listed || !ruzid::BridgeCodeAddsLibraryCode(*listed)) {
    return "";
  }
  return ruzid::BridgeCodeMeaning(*listed);
}

// Which "+ r" code `code` is: the server item's and the service's overlap,
// and making an item handle fails only with DDESUB's wrong role or slot, so
// those two belong to the item.
uint32_t AddedCodeBase(uint32_t code) {
  const uint32_t serverItem = RUZID_SERVER_ITEM_FAILED;
  if (code == serverItem + DDESUB_RC_BAD_ROLE || code == serverItem + DDESUB_RC_BAD_SLOT) {
    return serverItem;
  }
  for (const uint32_t base :
       {RUZID_DDE_INIT_FAILED, RUZID_SERVICE_REGISTRATION_FAILED, RUZID_CLIENT_ITEM_FAILED}) {
    if (code >= base && code < base + kLibraryCodeSpan) {
      return base;
    }
  }
  return 0;
}

// A code of the bridge's list by its name; `added` says whether it is one
// that adds DDESUB's r.
std::optional<uint32_t> ListedCodeNamed(const std::string& name, bool added) {
  for (const ruzid::BridgeCode code : ruzid::kBridgeCodes) {
    if (name == ruzid::BridgeCodeName(code) && ruzid::BridgeCodeAddsLibraryCode(code) == added) {
      return static_cast<uint32_t>(code);
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> LibraryCodeNamed(const std::string& name) {
  for (const ruzid::DdeSubCode code : ruzid::kDdeSubCodes) {
    if (name == ruzid::DdeSubCodeName(code)) {
      return static_cast<uint32_t>(code);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> ReturnCodeNamed(const std::string& name) {
  const size_t plus = name.find('+');
  if (plus == std::string::npos) {
    return ListedCodeNamed(name, false);
  }
  const std::optional<uint32_t> base = ListedCodeNamed(name.substr(0, plus), true);
  const std::optional<uint32_t> r = LibraryCodeNamed(name.substr(plus + 1));
  if (!base || !r) {
    return std::nullopt;
  }
  return *base + *r;
}

std::string ReturnCodeMeaning(uint32_t code) {
  if (const char* fixed = FixedCodeMeaning(code)) {
    return fixed;
  }
  const uint32_t base = AddedCodeBase(code);
  if (base == 0) {
    return "unknown return code";
  }
  return std::string(AddedCodeMeaning(base)) + ": " + LibraryCodeMeaning(code - base);
}

std::string EventName(uint32_t eventType) {
  if (eventType <= UINT16_MAX) {
    if (const char* meaning = ruzid::FormEventMeaning(static_cast<ruzid::FormEvent>(eventType))) {
      return meaning;
    }
  }
  return "event " + std::to_string(eventType);
}

std::string HostRequestName(uint32_t request) {
#define FORMHOST_HOST_REQUEST(name, value, meaning) \
  if (request == (value)) {                         \
    return meaning;                                 \
  }
  RUZID_HOST_REQUESTS(FORMHOST_HOST_REQUEST)
#undef FORMHOST_HOST_REQUEST
  return "request " + std::to_string(request);
}

std::string TransactionName(uint32_t type) {
#define FORMHOST_TRANSACTION(name) \
  if (type == (name)) {            \
    return #name;                  \
  }
  RUZID_DDE_TRANSACTION_TYPES(FORMHOST_TRANSACTION)
#undef FORMHOST_TRANSACTION
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
  return text;
}

std::string DdeErrorName(uint32_t error) {
  if (error == DMLERR_NO_ERROR) {
    return "no error";
  }
#define FORMHOST_DDE_ERROR(name) \
  if (error == (name)) {         \
    return #name;                \
  }
  RUZID_DDE_ERRORS(FORMHOST_DDE_ERROR)
#undef FORMHOST_DDE_ERROR
  return "DDEML error " + std::to_string(error);
}

}  // namespace ruzid::formhost
