// The extra acknowledgement some partners send after a request
// (trailing_ack_policy.h), taken on this platform.
//
// Only Request meets it: pokes, executes, advise starts and refused
// requests get no such acknowledgement.
#ifndef RUZID_DDESUB_TRAILING_ACK_H_
#define RUZID_DDESUB_TRAILING_ACK_H_

#include "ruzid/dde.h"

namespace ruzid::ddesub {

// Called after a request on `conv` that the server answered: delivers the
// partner's extra acknowledgement if it sends one, as the policy decides
// for the conversation's partner window. On Windows, where no partner sends
// one, and on the stand-in, it does nothing at all. The process's one
// policy, so that what is learnt of a partner serves every conversation
// with it.
void TakeTrailingAck(HCONV conv);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_TRAILING_ACK_H_
