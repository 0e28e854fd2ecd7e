// The value blocks a record holds: the text that arrives with a DDE event
// (advise data, poked data, execute commands), and the current value of a
// server item, one block that only grows (a shorter value goes into the
// larger block, followed by spaces; the block's size is the value's length).
#ifndef RUZID_BRIDGE_RECORD_VALUES_H_
#define RUZID_BRIDGE_RECORD_VALUES_H_

#include <cstdint>

#include "bridge/conversation.h"

namespace ruzid::bridge {

// Stores the text of the 16384-byte data area `area` (as dde::GetData
// leaves it) in `store`: the text ends at the first zero byte, or at the end
// of the area; n = its length + 1. The block is kept when the store's
// recorded length is at least n rounded up to a multiple of 256, else
// replaced by one of that size. The text and one zero byte are copied and n
// becomes the recorded length.
// When a new block cannot be allocated the value is dropped: the store is
// left absent (no block, length 0) and false is returned.
bool StoreReceivedText(ValueBlock& store, const uint8_t* area);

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

#endif  // RUZID_BRIDGE_RECORD_VALUES_H_
