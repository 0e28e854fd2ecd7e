// The one way the bridge calls DDESUB: with its work block, "RUZID   " as the
// caller's name and the function code; returns DDESUB's function result.
#ifndef RUZID_BRIDGE_DDE_CALL_H_
#define RUZID_BRIDGE_DDE_CALL_H_

#include <cstdint>

namespace ruzid::bridge {

int32_t CallDdeSub(uint16_t functionCode);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DDE_CALL_H_
