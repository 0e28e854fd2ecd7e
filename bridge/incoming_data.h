// Storing the text that arrives with a DDE event (advise data, poked data,
// execute commands) in a block that a record owns.
#ifndef RUZID_BRIDGE_INCOMING_DATA_H_
#define RUZID_BRIDGE_INCOMING_DATA_H_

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

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_INCOMING_DATA_H_
