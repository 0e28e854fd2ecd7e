/*
 * Holds one process-wide value, zero until something is recorded; each record overwrites it.
 */
#include "bridge/host/last_result.h"

namespace ruzid::host {
namespace {

int32_t g_lastResult = 0;

}  // namespace

int32_t LastResult() {
  return g_lastResult;
}

void RecordResult(int32_t result) {
  g_lastResult = result;
}

}  // namespace ruzid::host
