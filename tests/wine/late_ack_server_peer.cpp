// A DDE server written with the WM_DDE_ messages themselves, in its own
// process, whose acknowledgement after a request comes late: it answers a
// request with WM_DDE_DATA and posts one WM_DDE_ACK DELAY_MS after it, as a
// server on Wine's DDEML does on a loaded machine. Pokes are acknowledged.
//
//   wine_late_ack_server_peer.exe READY_EVENT DELAY_MS
//
// Signals READY_EVENT once its window is up; ends when its client ends the
// conversation, or after a while.
#include <windows.h>
// After windows.h, whose types it builds on.
#include <dde.h>

#include <cstdlib>
#include <cstring>

#include "late_ack_scenario.h"

namespace {

using namespace ruzid::wine::late_ack;

constexpr char kWindowClass[] = "RuzidLateAckWindow";
constexpr UINT_PTR kAckTimer = 1;
constexpr DWORD kLifetimeMs = 60000;

struct LateServer {
  HWND window = nullptr;
  HWND client = nullptr;
  UINT delayMs = 0;
  bool ended = false;
};
LateServer g_server;

bool Matches(ATOM asked, const char* ours) {
  return asked == 0 || asked == GlobalFindAtomA(ours);
}

void AnswerInitiate(HWND client, LPARAM names) {
  if (!Matches(LOWORD(names), kService) || !Matches(HIWORD(names), kTopic)) return;
  SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(g_server.window),
               MAKELPARAM(GlobalAddAtomA(kService), GlobalAddAtomA(kTopic)));
}

HGLOBAL TextData() {
  const size_t size = sizeof(DDEDATA) + sizeof kValue;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (memory == nullptr) return nullptr;
  auto* data = static_cast<DDEDATA*>(GlobalLock(memory));
  std::memset(data, 0, size);
  data->fResponse = 1;
  data->fRelease = 1;
  data->cfFormat = CF_TEXT;
  std::memcpy(data->Value, kValue, sizeof kValue);
  GlobalUnlock(memory);
  return memory;
}

// The data, then, DELAY_MS later, the extra acknowledgement.
void AnswerRequest(HWND client, LPARAM request) {
  const ATOM item = HIWORD(request);
  const WPARAM self = reinterpret_cast<WPARAM>(g_server.window);
  HGLOBAL data = TextData();
  if (data != nullptr &&
      PostMessageA(client, WM_DDE_DATA, self,
                   PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(data), item))) {
    g_server.client = client;
    SetTimer(g_server.window, kAckTimer, g_server.delayMs, nullptr);
    return;
  }
  if (data != nullptr) GlobalFree(data);
  PostMessageA(client, WM_DDE_ACK, self, PackDDElParam(WM_DDE_ACK, 0, item));
}

void PostLateAck() {
  KillTimer(g_server.window, kAckTimer);
  PostMessageA(g_server.client, WM_DDE_ACK, reinterpret_cast<WPARAM>(g_server.window),
               PackDDElParam(WM_DDE_ACK, 0, GlobalAddAtomA(kItem)));
}

void AnswerPoke(HWND client, LPARAM poke) {
  UINT_PTR memory = 0;
  UINT_PTR item = 0;
  UnpackDDElParam(WM_DDE_POKE, poke, &memory, &item);
  FreeDDElParam(WM_DDE_POKE, poke);
  GlobalFree(reinterpret_cast<HGLOBAL>(memory));
  PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(g_server.window),
               PackDDElParam(WM_DDE_ACK, DDE_FACK, item));
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND client = reinterpret_cast<HWND>(wParam);
  switch (message) {
    case WM_DDE_INITIATE:
      AnswerInitiate(client, lParam);
      return 0;
    case WM_DDE_REQUEST:
      AnswerRequest(client, lParam);
      return 0;
    case WM_DDE_POKE:
      AnswerPoke(client, lParam);
      return 0;
    case WM_TIMER:
      PostLateAck();
      return 0;
    case WM_DDE_TERMINATE:
      PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
      g_server.ended = true;
      return 0;
    case WM_DDE_ACK:
    case WM_DDE_ADVISE:
    case WM_DDE_UNADVISE:
    case WM_DDE_EXECUTE:
      FreeDDElParam(message, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_server.delayMs = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassA(&windowClass) == 0) return 2;
  // Top-level, hidden: initiates are broadcast to those.
  g_server.window = CreateWindowA(kWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
  if (g_server.window == nullptr) return 2;
  if (HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1])) {
    SetEvent(ready);
    CloseHandle(ready);
  }
  const ULONGLONG end = GetTickCount64() + kLifetimeMs;
  MSG msg;
  while (!g_server.ended && GetTickCount64() < end) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  DestroyWindow(g_server.window);
  return 0;
}
