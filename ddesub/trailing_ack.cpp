#include "ddesub/trailing_ack.h"

#if defined(_WIN32)

#include <cstdint>

#include "ddesub/trailing_ack_policy.h"
#include "ddesub/wine_platform.h"

namespace ruzid::ddesub {
namespace {

TrailingAckPlatform DetectPlatform() {
  return RunsOnWine() ? TrailingAckPlatform::kPartnersMaySend
                      : TrailingAckPlatform::kNoPartnerSends;
}

// A fact about the partners, not about an instance or a slot: kept for the
// process, outside the module state that instances reset.
TrailingAckPolicy& Policy() {
  static TrailingAckPolicy policy(DetectPlatform());
  return policy;
}

// The process that owns a window; 0 for a window that is gone.
PartnerProcess OwnerOf(HWND window) {
  DWORD process = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &process) == 0) return PartnerProcess{};
  return static_cast<PartnerProcess>(process);
}

// The client's conversation window. Outside a synchronous transaction
// nothing on that window awaits an acknowledgement, so DDEML's window drops
// the one delivered as the idle conversation's.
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
  bool StillConnected(const Partner& partner) override {
    CONVINFO info{};
    info.cb = sizeof info;
    const auto conv = reinterpret_cast<HCONV>(static_cast<uintptr_t>(partner.conversation));
    return DdeQueryConvInfo(conv, QID_SYNC, &info) != 0 && (info.wStatus & ST_CONNECTED) != 0 &&
           OwnerOf(info.hwndPartner) == partner.process;
  }

 private:
  HWND window_;
};

// The conversation's own window and its partner, as the policy sees them;
// false when DDEML knows no such conversation.
bool Describe(HCONV conv, HWND& window, Partner& partner) {
  CONVINFO info{};
  info.cb = sizeof info;
  if (DdeQueryConvInfo(conv, QID_SYNC, &info) == 0 || info.hwnd == nullptr) return false;
  window = info.hwnd;
  partner = {static_cast<ConversationKey>(reinterpret_cast<uintptr_t>(conv)),
             OwnerOf(info.hwndPartner)};
  return true;
}

}  // namespace

void TakeQueuedAcks(HCONV conv) {
  TrailingAckPolicy& policy = Policy();
  HWND window = nullptr;
  Partner partner;
  if (!policy.PartnersMaySend() || !Describe(conv, window, partner)) return;
  WindowAckQueue queue(window);
  policy.BeforeTransaction(partner, queue);
}

void TakeTrailingAck(HCONV conv) {
  TrailingAckPolicy& policy = Policy();
  HWND window = nullptr;
  Partner partner;
  if (!policy.PartnersMaySend() || !Describe(conv, window, partner)) return;
  WindowAckQueue queue(window);
  policy.AfterAnsweredRequest(partner, queue);
}

}  // namespace ruzid::ddesub

#else

namespace ruzid::ddesub {

void TakeQueuedAcks(HCONV) {}
void TakeTrailingAck(HCONV) {}

}  // namespace ruzid::ddesub

#endif
