// A fast burst of DDE messages for the watch's ring test:
//
//   wine_watch_burst_peer.exe COUNT
//
// posts COUNT WM_DDE_TERMINATE messages from one window of its own to
// another as fast as it can, looks at each without taking it (a peek,
// which the watch must not count) and then takes it from the queue (so
// each passes the watch's WH_GETMESSAGE hook once as taken), then prints
// "sent COUNT". A window proc that ignores them stands in for a partner;
// nothing else is sent.
#include <windows.h>

#include <dde.h>

#include <cstdio>
#include <cstdlib>

namespace {

HWND MakeWindow(const char* title) {
  return CreateWindowExA(0, "STATIC", title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  HWND receiver = MakeWindow("watch burst receiver");
  HWND sender = MakeWindow("watch burst sender");
  if (count <= 0 || receiver == nullptr || sender == nullptr) {
    std::fprintf(stderr, "usage: wine_watch_burst_peer.exe COUNT (windows: %p %p)\n",
                 static_cast<void*>(receiver), static_cast<void*>(sender));
    return 2;
  }
  long taken = 0;
  for (long i = 0; i < count; ++i) {
    if (PostMessageA(receiver, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(sender), 0) == FALSE) {
      std::fprintf(stderr, "PostMessage failed at %ld (error %lu)\n", i, GetLastError());
      return 1;
    }
    MSG message;
    PeekMessageA(&message, receiver, WM_DDE_TERMINATE, WM_DDE_TERMINATE, PM_NOREMOVE);
    while (PeekMessageA(&message, receiver, WM_DDE_TERMINATE, WM_DDE_TERMINATE, PM_REMOVE)) {
      ++taken;
    }
  }
  std::printf("sent %ld taken %ld\n", count, taken);
  std::fflush(stdout);
  DestroyWindow(sender);
  DestroyWindow(receiver);
  return taken == count ? 0 : 1;
}
