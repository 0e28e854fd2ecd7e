// The conversions between DDEML handles and numbers: a handle shown or kept
// as a number, and the flag words (TRUE, DDE_FACK, ...) that a callback
// returns in place of a data handle. The one place the peers cast handles.
#ifndef RUZID_TOOLS_DDEPEER_HANDLE_VALUES_H_
#define RUZID_TOOLS_DDEPEER_HANDLE_VALUES_H_

#include <cstdint>

#include "ruzid/dde.h"

namespace ruzid::ddepeer {

// A handle's value as a 32-bit number (every handle of the stand-in and of
// 32-bit Windows fits).
template <typename Handle>
uint32_t HandleNumber(Handle handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// The handle a number holds.
template <typename Handle>
Handle HandleFromNumber(uint32_t number) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(number));
}

// A flag word returned as a callback's answer (DDE_FACK, DDE_FBUSY, ...).
inline HDDEDATA FlagReply(uintptr_t flags) {
  return reinterpret_cast<HDDEDATA>(flags);
}

// A connect's or an advise start's answer: TRUE or FALSE as DDEML's BOOL.
inline HDDEDATA BoolReply(bool value) {
  return FlagReply(value ? TRUE : FALSE);
}

}  // namespace ruzid::ddepeer

#endif  // RUZID_TOOLS_DDEPEER_HANDLE_VALUES_H_
