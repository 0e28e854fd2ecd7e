#include "bridge/server_value.h"

#include "bridge/allocation.h"

namespace ruzid::bridge {

uint8_t* MakeRoomForValue(ServerItem& item, uint32_t n) {
  if (!item.value.empty() && item.value.length >= n) return item.value.bytes.get();
  if (!AllocateValue(item.value, n)) return nullptr;
  return item.value.bytes.get();
}

}  // namespace ruzid::bridge
