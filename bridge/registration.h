// Registrations with the host's GxRegisterCd, traced at levels 2 and 3 with
// the registration line before the call.
#ifndef RUZID_BRIDGE_REGISTRATION_H_
#define RUZID_BRIDGE_REGISTRATION_H_

#include <cstdint>

namespace ruzid::bridge {

// Code 3: call RUZID0UPDATE when the host object `target` changes.
void RegisterUpdate(uint32_t target);

// Code 4: stop calling RUZID0UPDATE for `target`.
void WithdrawUpdate(uint32_t target);

// Code 2, value 0: call RUZID0TERM when a form ends. Never traced: it is made
// before the trace level is known.
void RegisterTerm();

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_REGISTRATION_H_
