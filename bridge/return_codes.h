// The bridge's return codes, as the request's returnCode carries them.
// Codes documented as "base + r" add the returnCode that DDESUB reported for
// the failed step.
#ifndef RUZID_BRIDGE_RETURN_CODES_H_
#define RUZID_BRIDGE_RETURN_CODES_H_

#include <cstdint>

#include "ruzid/bridge.h"

namespace ruzid::bridge::rc {

inline constexpr uint16_t kOk = RUZID_OK;
inline constexpr uint16_t kUnknownFunction = RUZID_UNKNOWN_FUNCTION;
inline constexpr uint16_t kNoFreeClient = RUZID_NO_FREE_CLIENT;
inline constexpr uint16_t kClientItemFailed = RUZID_CLIENT_ITEM_FAILED;  // + r
inline constexpr uint16_t kBadHandle = RUZID_BAD_HANDLE;
inline constexpr uint16_t kUnknownItem = RUZID_UNKNOWN_ITEM;
inline constexpr uint16_t kUnsupportedOs = RUZID_UNSUPPORTED_OS;
inline constexpr uint16_t kMissingParameter = RUZID_MISSING_PARAMETER;
inline constexpr uint16_t kWrongKind = RUZID_WRONG_KIND;
inline constexpr uint16_t kHostRefusedItem = RUZID_HOST_REFUSED_ITEM;
inline constexpr uint16_t kServiceRegistrationFailed = RUZID_SERVICE_REGISTRATION_FAILED;  // + r
inline constexpr uint16_t kNoFreeServer = RUZID_NO_FREE_SERVER;
inline constexpr uint16_t kServerItemFailed = RUZID_SERVER_ITEM_FAILED;  // + r
inline constexpr uint16_t kDdeInitFailed = RUZID_DDE_INIT_FAILED;        // + r

// base + r in the 16-bit returnCode field.
constexpr uint16_t Plus(uint16_t base, uint16_t r) {
  return static_cast<uint16_t>(base + r);
}

}  // namespace ruzid::bridge::rc

#endif  // RUZID_BRIDGE_RETURN_CODES_H_
