// Event handlers are named in the 4-byte eventHandler field. On a 32-bit
// target the field holds the handler's address; on a 64-bit target it holds
// a small non-zero reference that ddesub_handler_ref() handed out.
#ifndef RUZID_DDESUB_HANDLER_REF_H_
#define RUZID_DDESUB_HANDLER_REF_H_

#include <cstdint>

#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

// The handler that `ref` names, or nullptr for 0 and for a reference that
// was never handed out.
DdeSubEventHandler ResolveHandler(uint32_t ref);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_HANDLER_REF_H_
