// "filt": replaces control characters by spaces (mode 1), or one byte value
// by another (any other mode), in the first `count` bytes of parameter 3.
#ifndef RUZID_BRIDGE_FILTER_H_
#define RUZID_BRIDGE_FILTER_H_

#include "bridge/call.h"
#include "bridge/outcome.h"

namespace ruzid::bridge {

// RUZID_MISSING_PARAMETER when the text is missing, count is 0, or (modes other than 1) the
// byte to find (parameter 4) or its replacement (parameter 5) is missing.
// Mode 1 counts with 16 bits, so it filters at most 65535 bytes.
Outcome FilterText(const Call& call);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_FILTER_H_
