// The current value of a server item: one block that only grows. A shorter
// value goes into the larger block, followed by spaces; the block's size is
// the value's length.
#ifndef RUZID_BRIDGE_SERVER_VALUE_H_
#define RUZID_BRIDGE_SERVER_VALUE_H_

#include <cstdint>

#include "bridge/conversation.h"

namespace ruzid::bridge {

// Makes room for a value of `n` bytes: keeps the block when it holds at
// least n, otherwise replaces it by one of n bytes. Returns the block's
// bytes, or null when memory is short: the value is then dropped (the item
// has none, and is answered as never having had one).
uint8_t* MakeRoomForValue(ServerItem& item, uint32_t n);

// The size of the block that a value of `n` bytes goes into: the item's
// block when it holds at least n, else n.
uint32_t ValueSizeFor(const ServerItem& item, uint32_t n);

// Stores the `n` bytes at `bytes` as the item's value: room is made for
// them (MakeRoomForValue) and the rest of the block is filled with spaces.
// When memory is short the value is dropped.
void StoreValue(ServerItem& item, const uint8_t* bytes, uint32_t n);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SERVER_VALUE_H_
