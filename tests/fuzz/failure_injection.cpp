/*
 * Picks a DDEML function or a bridge allocation from the input and arranges for it to fail soon.
 * The failure is only armed here and strikes when the code under test next gets there.
 */
#include "tests/fuzz/failure_injection.h"

#include <array>
#include <cstring>

#include "bridge/allocation.h"
#include "ruzid/dde.h"

namespace ruzid::fuzz {

void InjectDdemlFailure(ByteSource& src, Accounting& accounting) {
  static const std::array<const char*, 13> kFunctions = {
      "DdeInitializeA",       "DdeConnectList",      "DdeNameService", "DdeCreateStringHandleA",
      "DdeClientTransaction", "DdeCreateDataHandle", "DdeGetData",     "DdeUninitialize",
      "DdeQueryNextServer",   "DdeDisconnect",       "DdePostAdvise",  "DdeFreeStringHandle",
      "DdeDisconnectList"};
  static const std::array<unsigned, 4> kErrors = {DMLERR_DLL_USAGE, DMLERR_INVALIDPARAMETER,
                                                  DMLERR_MEMORY_ERROR, DMLERR_SYS_ERROR};
  const char* function = kFunctions[src.Below(kFunctions.size())];
  // The accounting is relaxed as soon as the failure is armed, whether or not DdeUninitialize is
  // called afterwards, and is not restored here.
  if (std::strcmp(function, "DdeUninitialize") == 0) {
    accounting = Accounting::kAfterFailedUninitialize;
  }
  ddeml_fail_next(function, 1 + src.Below(2), kErrors[src.Below(kErrors.size())]);
}

void InjectAllocationFailure(ByteSource& src) {
  // Skipping up to three allocations lets the failure fall in the middle of an operation.
  bridge::FailAllocationsForTesting({.skip = src.Below(4), .times = 1 + src.Below(2)});
}

}  // namespace ruzid::fuzz
