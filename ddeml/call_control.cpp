/*
 * Turns a DDEML function name given as text into the Fn value that selects its call counter and
 * pending failure.
 */
#include "ddeml/call_control.h"

#include <cstring>

namespace ruzid::ddeml {

namespace {
// Must stay in the order of Fn, since the index becomes the enum value. The assertion below checks
// the count only, not the order.
constexpr const char* kNames[] = {
    "DdeInitializeA",       "DdeUninitialize",     "DdeNameService",      "DdeConnect",
    "DdeConnectList",       "DdeQueryNextServer",  "DdeDisconnect",       "DdeDisconnectList",
    "DdeClientTransaction", "DdeCreateDataHandle", "DdeGetData",          "DdeAccessData",
    "DdeUnaccessData",      "DdeFreeDataHandle",   "DdePostAdvise",       "DdeCreateStringHandleA",
    "DdeQueryStringA",      "DdeFreeStringHandle", "DdeKeepStringHandle", "DdeCmpStringHandles",
    "DdeGetLastError",      "DdeEnableCallback",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<unsigned>(Fn::kCount));
}  // namespace

bool CallControl::Lookup(const char* name, Fn* fn) {
  if (!name) return false;
  const std::size_t len = std::strlen(name);
  for (unsigned i = 0; i < static_cast<unsigned>(Fn::kCount); ++i) {
    const std::size_t n = std::strlen(kNames[i]);
    const bool exact = len == n && std::memcmp(name, kNames[i], n) == 0;
    // Lets "DdeInitialize", 13 characters, match the 14 of "DdeInitializeA".
    const bool withoutA =
        kNames[i][n - 1] == 'A' && len == n - 1 && std::memcmp(name, kNames[i], len) == 0;
    if (exact || withoutA) {
      *fn = static_cast<Fn>(i);
      return true;
    }
  }
  // *fn is left unwritten here, so callers must test the result first.
  return false;
}

}  // namespace ruzid::ddeml
