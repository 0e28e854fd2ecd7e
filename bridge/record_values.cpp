/*
 * Puts incoming bytes into the blocks a record owns. Received text is measured, cut at its zero
 * byte and stored with a terminator; a server item's value takes its room from MakeRoomForValue
 * and has no terminator of its own.
 */
#include "bridge/record_values.h"

#include <cstring>

#include "bridge/allocation.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {

bool StoreReceivedText(ValueBlock& store, const uint8_t* data) {
  const void* end = std::memchr(data, 0, DDESUB_DATA_SIZE);
  const uint32_t textLength = end == nullptr
                                  ? DDESUB_DATA_SIZE
                                  : static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data);
  const uint32_t n = textLength + 1;
  // A text of 300 bytes gives n = 301 and size 512; one that fills the area gives n = 16385 and
  // size 16640.
  const uint32_t size = (n + 255) & ~uint32_t{255};

  const bool reuse = !store.Empty() && store.length >= size && store.capacity >= n;
  if (!reuse && !AllocateValue(store, size)) return false;  // leaves the store empty
  std::memcpy(store.bytes.get(), data, textLength);
  store.bytes[textLength] = 0;
  store.length = n;
  return true;
}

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
  // A 3-byte value in a block of length 10 is followed by 7 spaces.
  std::memset(block + n, ' ', item.value.length - n);
}

}  // namespace ruzid::bridge
