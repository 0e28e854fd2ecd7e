// The extra acknowledgement some partners send after a request
// (trailing_ack_policy.h), taken on this platform.
//
// Only an answered request is followed by one: pokes, executes, advise
// starts and refused requests get none. Every transaction may meet one that
// came late.
#ifndef RUZID_DDESUB_TRAILING_ACK_H_
#define RUZID_DDESUB_TRAILING_ACK_H_

#include "ruzid/dde.h"

namespace ruzid::ddesub {

// Called before every client transaction on `conv`: delivers an extra
// acknowledgement already queued for it (however late it came), so that the
// transaction does not take it for its answer. Never waits.
void TakeQueuedAcks(HCONV conv);

// Called after a request on `conv` that the server answered: delivers the
// partner's extra acknowledgement if it sends one, as the policy decides
// for the process that owns the partner's window. On Windows, where no
// partner sends one, and on the stand-in, both do nothing at all. The
// module's one policy: the library keeps one, and a program that links
// ruzid_wine_steps (formhost) keeps its own, so that what is learnt of a
// partner serves every conversation of that module with it.
void TakeTrailingAck(HCONV conv);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_TRAILING_ACK_H_
