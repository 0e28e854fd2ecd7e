// The result of the last routine the bridge called, a host routine or
// DDESUB, which every bridge entry returns as its function result (it means
// nothing to callers). The host requests record theirs, the DDESUB call
// layer records DDESUB's.
#ifndef RUZID_BRIDGE_HOST_LAST_RESULT_H_
#define RUZID_BRIDGE_HOST_LAST_RESULT_H_

#include <cstdint>

namespace ruzid::host {

int32_t LastResult();
void RecordResult(int32_t result);

}  // namespace ruzid::host

#endif  // RUZID_BRIDGE_HOST_LAST_RESULT_H_
