// Every allocation of a conversation record, a value block or a server
// conversation's names goes through here, so that running out of memory fails the request cleanly
// instead of throwing across a C entry. A test can make the next allocations fail.
#ifndef RUZID_BRIDGE_ALLOCATION_H_
#define RUZID_BRIDGE_ALLOCATION_H_

#include <cstdint>
#include <memory>

#include "bridge/conversation.h"

namespace ruzid::bridge {

// A zero-filled record of `side` with room for the low 16 bits of `count`
// items (the most an itemCount can name), or null when memory is short.
std::unique_ptr<ConversationRecord> AllocateRecord(Side side, uint32_t count);

// Replaces `block` by a new block of `size` bytes (capacity and length
// `size`, contents unset). False, with `block` empty, when memory is short.
bool AllocateValue(ValueBlock& block, uint32_t size);

// For an allocation made by a container that grows (the server
// conversations' names): false when the seam says this one is to fail. The
// caller handles a failure as it handles running out of memory.
bool MayAllocate();

// Which allocations the test seam makes fail: after `skip` further
// allocations succeed, the next `times` fail.
struct AllocationFailures {
  unsigned skip = 0;
  unsigned times = 0;
};

// Test seam: sets the allocations that are to fail. Failing none
// ({.skip = 0, .times = 0}, or {}) clears it.
void FailAllocationsForTesting(const AllocationFailures& failures);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_ALLOCATION_H_
