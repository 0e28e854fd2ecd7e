#include "ddesub/trailing_ack.h"

#if defined(_WIN32)

#include <cstdint>

namespace ruzid::ddesub {
namespace {

// Seen late by up to a few milliseconds; the bounds leave room for a loaded
// machine. The first bound is also what a platform without the extra
// acknowledgement pays, once per process.
constexpr DWORD kFirstWaitMs = 50;
constexpr DWORD kLateWaitMs = 250;
// Between two looks at the queue while waiting, should the wake-up on a new
// posted message not come.
constexpr DWORD kPollMs = 2;

enum class TrailingAcks : uint8_t { kUnknown, kSent, kNotSent };

// A fact about the platform's DDEML, not about an instance or a slot: kept
// for the process, outside the module state that instances reset.
TrailingAcks g_trailingAcks = TrailingAcks::kUnknown;

// Delivers one WM_DDE_ACK queued for the client's conversation window. After
// a synchronous transaction has returned, nothing else on that window awaits
// an acknowledgement, so DDEML's window drops it as the idle conversation's.
bool DeliverQueuedAck(HWND window) {
  MSG msg;
  if (!PeekMessageA(&msg, window, WM_DDE_ACK, WM_DDE_ACK, PM_REMOVE)) return false;
  DispatchMessageA(&msg);
  return true;
}

bool WaitForAck(HWND window, DWORD boundMs) {
  const ULONGLONG deadline = GetTickCount64() + boundMs;
  for (;;) {
    if (DeliverQueuedAck(window)) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const DWORD left = static_cast<DWORD>(deadline - now);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < kPollMs ? left : kPollMs, QS_POSTMESSAGE);
  }
}

}  // namespace

void TakeTrailingAck(HCONV conv) {
  CONVINFO info{};
  info.cb = sizeof info;
  if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0 || info.hwnd == nullptr) return;
  if (DeliverQueuedAck(info.hwnd)) {
    g_trailingAcks = TrailingAcks::kSent;
    return;
  }
  switch (g_trailingAcks) {
    case TrailingAcks::kUnknown:
      g_trailingAcks =
          WaitForAck(info.hwnd, kFirstWaitMs) ? TrailingAcks::kSent : TrailingAcks::kNotSent;
      break;
    case TrailingAcks::kSent:
      // A partner that sends none costs one bound, then no more waits until
      // one is seen again.
      if (!WaitForAck(info.hwnd, kLateWaitMs)) g_trailingAcks = TrailingAcks::kNotSent;
      break;
    case TrailingAcks::kNotSent:
      break;
  }
}

}  // namespace ruzid::ddesub

#else

namespace ruzid::ddesub {

void TakeTrailingAck(HCONV) {}

}  // namespace ruzid::ddesub

#endif
