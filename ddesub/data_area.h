// The request block's data area and its 24-bit length.
#ifndef RUZID_DDESUB_DATA_AREA_H_
#define RUZID_DDESUB_DATA_AREA_H_

#include <algorithm>
#include <cstdint>

#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// dataLength as a count of bytes of the area that may be read: a larger
// value is taken as the whole area.
inline uint32_t ReadableLength(const DdeSubRequest& request) {
  return std::min<uint32_t>(ddesub_data_length(&request), DDESUB_DATA_SIZE);
}

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_DATA_AREA_H_
