/*
 * Makes later fills write their full range, once or while switched on.
 */
#include "ddesub/area_fill.h"

namespace ruzid::ddesub {

void AreaFill::Forget() {
  filler_ = kUnknown;
  knownFrom_ = DDESUB_DATA_SIZE;
}

void FillWholeAreasForTesting(bool on) {
  g_wholeAreaFills = on;
}

}  // namespace ruzid::ddesub
