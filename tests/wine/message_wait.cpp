#include "tests/wine/message_wait.h"

#include "ruzid/dde.h"

namespace ruzid::wine {
namespace {

// Milliseconds left until deadline, 0 when it has passed.
DWORD Remaining(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ddeml_pump();
    if (done()) return true;
    const DWORD left = Remaining(deadline);
    if (left == 0) return false;
    // Wakes on any new message; the short bound also catches state that a
    // message handled elsewhere changed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 50 ? left : 50, QS_ALLINPUT);
  }
}

int PumpUntilSignalled(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ddeml_pump();
    const DWORD polled = WaitForMultipleObjects(count, handles, FALSE, 0);
    if (polled < WAIT_OBJECT_0 + count) return static_cast<int>(polled - WAIT_OBJECT_0);
    const DWORD left = Remaining(deadline);
    if (left == 0) return -1;
    // The wait itself resets an auto-reset event it reports, so its answer
    // is the signal: polling again afterwards would lose it.
    const DWORD woke = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
    if (woke < WAIT_OBJECT_0 + count) return static_cast<int>(woke - WAIT_OBJECT_0);
  }
}

bool PumpUntilMessage(UINT message, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  bool seen = false;
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == message) seen = true;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (seen) return true;
    const DWORD left = Remaining(deadline);
    if (left == 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left, QS_ALLINPUT);
  }
}

}  // namespace ruzid::wine
