// The window side of the benchmark: a DDE server written with the WM_DDE_
// messages themselves, as programs from before DDEML are. It answers a
// request with WM_DDE_DATA and sends nothing after it, unlike a server on
// Wine's DDEML, which posts one more WM_DDE_ACK. Requests only: its item
// takes no advise links.
#include <windows.h>
// After windows.h, whose types it builds on.
#include <dde.h>

#include <cstring>
#include <string>

#include "bench_protocol.h"
#include "item_server.h"

namespace ruzid::wine::bench {
namespace {

constexpr char kWindowClass[] = "RuzidBenchDdeWindow";

// The window procedure has no context argument; one window server per
// process.
struct WindowState {
  HWND window = nullptr;
  ATOM service = 0;
  ATOM topic = 0;
  ATOM item = 0;
  std::string value;
};
WindowState g_window;

bool Matches(ATOM asked, ATOM ours) {
  return asked == 0 || asked == ours;
}

// WM_DDE_INITIATE, sent to every top-level window: accepted for the service
// and topic (either may be 0), with atoms of our own that the client keeps.
void AnswerInitiate(HWND client, LPARAM names) {
  if (!Matches(LOWORD(names), g_window.service) || !Matches(HIWORD(names), g_window.topic)) return;
  const ATOM service = GlobalAddAtomA(kWindowService);
  const ATOM topic = GlobalAddAtomA(kTopic);
  SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(g_window.window),
               MAKELPARAM(service, topic));
}

// The item's text as CF_TEXT data that the client frees, with no
// acknowledgement asked for.
HGLOBAL TextData() {
  const size_t size = sizeof(DDEDATA) + g_window.value.size() + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (memory == nullptr) return nullptr;
  auto* data = static_cast<DDEDATA*>(GlobalLock(memory));
  std::memset(data, 0, size);
  data->fResponse = 1;
  data->fRelease = 1;
  data->cfFormat = CF_TEXT;
  std::memcpy(data->Value, g_window.value.c_str(), g_window.value.size() + 1);
  GlobalUnlock(memory);
  return memory;
}

// WM_DDE_REQUEST: the data, or a negative acknowledgement; the request's
// item atom travels on in the answer.
void AnswerRequest(HWND client, LPARAM request) {
  const UINT format = LOWORD(request);
  const ATOM item = HIWORD(request);
  const WPARAM self = reinterpret_cast<WPARAM>(g_window.window);
  HGLOBAL data = format == CF_TEXT && item == g_window.item ? TextData() : nullptr;
  if (data != nullptr &&
      PostMessageA(client, WM_DDE_DATA, self,
                   PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(data), item))) {
    return;
  }
  if (data != nullptr) GlobalFree(data);
  PostMessageA(client, WM_DDE_ACK, self, PackDDElParam(WM_DDE_ACK, 0, item));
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
    case WM_DDE_TERMINATE:
      PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(window), 0);
      return 0;
    case WM_DDE_ACK:
    case WM_DDE_ADVISE:
    case WM_DDE_UNADVISE:
    case WM_DDE_POKE:
    case WM_DDE_EXECUTE:
      // Not served: the benchmark only requests.
      FreeDDElParam(message, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

class WindowServer : public ItemServer {
 public:
  bool Start(const std::string& value) override {
    g_window.value = value;
    g_window.service = GlobalAddAtomA(kWindowService);
    g_window.topic = GlobalAddAtomA(kTopic);
    g_window.item = GlobalAddAtomA(kItem);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (RegisterClassA(&windowClass) == 0) return false;
    // A top-level window, hidden: initiates are broadcast to those.
    g_window.window = CreateWindowA(kWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    return g_window.window != nullptr;
  }

  bool Update(const std::string& value) override {
    g_window.value = value;
    return true;
  }

  void Stop() override {
    if (g_window.window != nullptr) DestroyWindow(g_window.window);
    for (ATOM atom : {g_window.service, g_window.topic, g_window.item}) GlobalDeleteAtom(atom);
    g_window = WindowState{};
  }
};

}  // namespace

std::unique_ptr<ItemServer> MakeWindowServer() {
  return std::make_unique<WindowServer>();
}

}  // namespace ruzid::wine::bench
