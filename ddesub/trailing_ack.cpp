#include "ddesub/trailing_ack.h"

#if defined(_WIN32)

#include <cstdint>

#include "ddesub/trailing_ack_policy.h"

namespace ruzid::ddesub {
namespace {

// Wine's ntdll exports its version; Windows' does not.
TrailingAckPlatform DetectPlatform() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine ? TrailingAckPlatform::kPartnersMaySend : TrailingAckPlatform::kNoPartnerSends;
}

// A fact about the partners, not about an instance or a slot: kept for the
// process, outside the module state that instances reset.
TrailingAckPolicy& Policy() {
  static TrailingAckPolicy policy(DetectPlatform());
  return policy;
}

// The client's conversation window. After a synchronous transaction has
// returned, nothing else on that window awaits an acknowledgement, so
// DDEML's window drops the one delivered as the idle conversation's.
class WindowAckQueue : public AckQueue {
 public:
  explicit WindowAckQueue(HWND window) : window_(window) {}
  bool DeliverQueuedAck() override {
    MSG msg;
    if (!PeekMessageA(&msg, window_, WM_DDE_ACK, WM_DDE_ACK, PM_REMOVE)) return false;
    DispatchMessageA(&msg);
    return true;
  }
  void WaitForPosted(uint32_t ms) override {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_POSTMESSAGE);
  }
  uint64_t NowMs() override { return GetTickCount64(); }

 private:
  HWND window_;
};

}  // namespace

void TakeTrailingAck(HCONV conv) {
  TrailingAckPolicy& policy = Policy();
  if (!policy.PartnersMaySend()) return;
  CONVINFO info{};
  info.cb = sizeof info;
  if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0 || info.hwnd == nullptr) return;
  WindowAckQueue queue(info.hwnd);
  policy.AfterAnsweredRequest(
      static_cast<PartnerWindow>(reinterpret_cast<uintptr_t>(info.hwndPartner)), queue);
}

}  // namespace ruzid::ddesub

#else

namespace ruzid::ddesub {

void TakeTrailingAck(HCONV) {}

}  // namespace ruzid::ddesub

#endif
