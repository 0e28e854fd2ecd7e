#include "bridge/allocation.h"

#include <new>

namespace ruzid::bridge {
namespace {

unsigned g_skip = 0;
unsigned g_fail = 0;

// True when the seam says this allocation is to fail.
bool FailThisOne() {
  if (g_fail == 0) return false;
  if (g_skip > 0) {
    --g_skip;
    return false;
  }
  --g_fail;
  return true;
}

}  // namespace

std::unique_ptr<ConversationRecord> AllocateRecord(Side side, uint32_t count) {
  if (FailThisOne()) return nullptr;
  const size_t room = count & 0xFFFFu;
  try {
    auto record = std::make_unique<ConversationRecord>(side);
    if (side == Side::kClient) {
      record->Client().items.resize(room);
    } else {
      record->Server().items.resize(room);
    }
    return record;
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

bool AllocateValue(ValueBlock& block, uint32_t size) {
  block.Reset();
  if (FailThisOne()) return false;
  // A zero-length value still gets a block, so that "has a value" stays
  // distinct from "never had one".
  uint8_t* bytes = new (std::nothrow) uint8_t[size == 0 ? 1 : size];
  if (bytes == nullptr) return false;
  block.bytes.reset(bytes);
  block.capacity = size;
  block.length = size;
  return true;
}

bool MayAllocate() {
  return !FailThisOne();
}

void FailAllocationsForTesting(const AllocationFailures& failures) {
  g_skip = failures.skip;
  g_fail = failures.times;
}

}  // namespace ruzid::bridge
