// The extra acknowledgement some DDEML implementations send after a request.
//
// Wine's DDEML sends the client one more WM_DDE_ACK after each request the
// server answered, at times a few milliseconds after DdeClientTransaction
// has returned. A transaction started on the conversation before that
// acknowledgement has been delivered takes it for its own answer and fails
// (and its real answer then misleads the next one), so a form's requests,
// pokes and executes made back to back inside one call would fail. Only
// Request meets it: pokes, executes, advise starts and refused requests get
// no such acknowledgement.
#ifndef RUZID_DDESUB_TRAILING_ACK_H_
#define RUZID_DDESUB_TRAILING_ACK_H_

#include "ruzid/dde.h"

namespace ruzid::ddesub {

// Called after a request on `conv` that the server answered: delivers the
// extra acknowledgement of the platform, if it sends one. Whether it does is
// learnt from what arrives: at the first answered request of the process the
// acknowledgement is waited for, briefly, once; afterwards it is waited for
// (bounded) only where it has been seen to come, and elsewhere only the
// acknowledgement already queued is delivered, with no wait. Nothing on the
// stand-in, which sends none.
void TakeTrailingAck(HCONV conv);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_TRAILING_ACK_H_
