// Failures the drivers inject: a DDEML function that fails its next calls,
// or the bridge's next allocations.
#ifndef RUZID_TESTS_FUZZ_FAILURE_INJECTION_H_
#define RUZID_TESTS_FUZZ_FAILURE_INJECTION_H_

#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/invariants.h"

namespace ruzid::fuzz {

// Makes the next one or two calls of a DDEML function fail with some error.
// Downgrades `accounting` when the function is DdeUninitialize.
void InjectDdemlFailure(ByteSource& src, Accounting& accounting);

// Makes one or two of the bridge's next allocations fail.
void InjectAllocationFailure(ByteSource& src);

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_FAILURE_INJECTION_H_
