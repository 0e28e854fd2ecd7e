/*
 * Remembers the filler byte and the offset from which an area's tail holds it, so that a repeated
 * fill writes only the bytes before that offset. Fill sets the offset and Wrote raises it, so the
 * owner must report its writes before the next fill.
 */
#include "ddesub/area_fill.h"

#include <algorithm>
#include <cstring>

namespace ruzid::ddesub {

void AreaFill::Fill(uint8_t* area, uint32_t from, uint8_t filler) {
  if (from >= DDESUB_DATA_SIZE) return;
  if (filler_ == filler) {
    // Only the bytes before the known tail.
    if (from < knownFrom_) std::memset(area + from, filler, knownFrom_ - from);
    // Known from 10, a fill from 4 writes bytes 4 to 9; one from 20 writes nothing and 10 stays.
    knownFrom_ = std::min(knownFrom_, from);
    return;
  }
  std::memset(area + from, filler, DDESUB_DATA_SIZE - from);
  filler_ = filler;
  knownFrom_ = from;
}

void AreaFill::Wrote(uint32_t end) {
  knownFrom_ = std::max(knownFrom_, std::min<uint32_t>(end, DDESUB_DATA_SIZE));
}

void AreaFill::Forget() {
  filler_ = kUnknown;
  knownFrom_ = DDESUB_DATA_SIZE;
}

namespace {

bool g_wholeFills = false;

}  // namespace

void FillWholeAreasForTesting(bool on) {
  g_wholeFills = on;
}

void FillArea(DdeSubRequest& request, AreaFill* known, uint32_t from, uint8_t filler) {
  if (known != nullptr) {
    if (g_wholeFills) known->Forget();
    known->Fill(request.data, from, filler);
  } else if (from < DDESUB_DATA_SIZE) {
    std::memset(request.data + from, filler, DDESUB_DATA_SIZE - from);
  }
}

}  // namespace ruzid::ddesub
