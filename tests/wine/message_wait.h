// Bounded waits for programs that own DDE windows: while waiting, the
// thread's messages are delivered, so DDEML conversations keep moving.
#ifndef RUZID_TESTS_WINE_MESSAGE_WAIT_H_
#define RUZID_TESTS_WINE_MESSAGE_WAIT_H_

#include <windows.h>

#include <functional>

namespace ruzid::wine {

// Delivers this thread's messages until done() is true or timeoutMs have
// passed; returns done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Delivers messages until one of the handles is signalled or timeoutMs have
// passed. Returns the index of the signalled handle, or -1 on timeout.
int PumpUntilSignalled(const HANDLE* handles, DWORD count, DWORD timeoutMs);

// Delivers messages until one with the given message number has been among
// them or timeoutMs have passed; true when it came. The system's DDEML here
// sends one more WM_DDE_ACK after a synchronous request has returned, and the
// next transaction goes wrong unless it is delivered first.
bool PumpUntilMessage(UINT message, DWORD timeoutMs);

}  // namespace ruzid::wine

#endif  // RUZID_TESTS_WINE_MESSAGE_WAIT_H_
