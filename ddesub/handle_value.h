// DDEML handles travel in the request block and the slot table as 32-bit
// fields on every build (the engine's values and Windows' 32-bit handles both
// fit). These two helpers are the one place that converts between the two.
#ifndef RUZID_DDESUB_HANDLE_VALUE_H_
#define RUZID_DDESUB_HANDLE_VALUE_H_

#include <cstdint>

namespace ruzid::ddesub {

// The 32-bit field value of a DDEML handle (HSZ, HCONV, HCONVLIST, HDDEDATA).
template <typename Handle>
inline uint32_t ToField(Handle handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The DDEML handle that a 32-bit field holds.
template <typename Handle>
inline Handle FromField(uint32_t value) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_HANDLE_VALUE_H_
