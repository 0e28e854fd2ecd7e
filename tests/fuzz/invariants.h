// The invariants that hold between any two top-level calls, whatever came
// before. A broken invariant prints what broke and aborts, so the fuzzer
// keeps the input that broke it.
#ifndef RUZID_TESTS_FUZZ_INVARIANTS_H_
#define RUZID_TESTS_FUZZ_INVARIANTS_H_

#include <cstdint>

namespace ruzid::fuzz {

// How strictly slot accounting can be checked. A failed DdeUninitialize
// leaves a slot in use with no instance behind it, so after one was injected
// only the structural checks hold.
enum class Accounting { kExact, kAfterFailedUninitialize };

// DDESUB: instanceCount equals the slots in use and is at most 10; every
// slot in use shares the one instance.
void CheckDdeSub(Accounting accounting);

// The bridge: every table entry in use holds a record of its table's kind
// whose slot is in use with that role and whose service and topic handles
// are the ones its slot holds, no two records share a slot, no record has
// more items than room, and every value block's length fits its
// allocation. Includes CheckDdeSub.
void CheckBridge(Accounting accounting);

// Right after "clnt" (client) or "srvr" returned: a handle that is not 0
// and lies in its side's range (1025 to 1056, 2049 to 2080) names an open
// conversation of that side. A conversation closed before its open
// returned is reported with handle 0.
void CheckOpened(bool client, uint32_t handle);

// Right after "clnt" or "srvr" returned a handle that names an open
// conversation of its side whose slot is in use with that role: the open
// reports success or a host that refused an item (RUZID_HOST_REFUSED_ITEM).
// An item step fails in DDESUB only for a slot not in use (creating an item
// handle, starting an advise link: DDESUB_RC_BAD_SLOT; DDESUB_RC_NOT_CLIENT
// and DDESUB_RC_BAD_ROLE never, as the bridge asks for the conversation's
// own role), so RUZID_CLIENT_ITEM_FAILED or RUZID_SERVER_ITEM_FAILED plus a
// code beside a slot in use is a code the open did not get from its own
// call.
void CheckOpenReport(bool client, uint32_t handle, uint16_t returnCode);

// After every conversation was closed: both tables empty and, with exact
// accounting, no slot in use.
void CheckClosedDown(Accounting accounting);

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_INVARIANTS_H_
