/*
 * Keeps an item's value in a block that is reused while it is large enough and replaced when it is
 * too small.
 */
#include "bridge/server_value.h"

#include <cstring>

#include "bridge/allocation.h"

namespace ruzid::bridge {

uint8_t* MakeRoomForValue(ServerItem& item, uint32_t n) {
  if (!item.value.Empty() && item.value.length >= n) return item.value.bytes.get();
  if (!AllocateValue(item.value, n)) return nullptr;
  return item.value.bytes.get();
}

uint32_t ValueSizeFor(const ServerItem& item, uint32_t n) {
  return !item.value.Empty() && item.value.length >= n ? item.value.length : n;
}

void StoreValue(ServerItem& item, const uint8_t* bytes, uint32_t n) {
  uint8_t* block = MakeRoomForValue(item, n);
  if (block == nullptr) return;
  if (n > 0) std::memcpy(block, bytes, n);
  // A 3-byte value in a 10-byte block gets 7 spaces after it, so nothing of a longer earlier value
  // remains.
  std::memset(block + n, ' ', item.value.length - n);
}

}  // namespace ruzid::bridge
