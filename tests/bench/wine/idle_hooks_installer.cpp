// Installs the idle hooks (idle_hooks.cpp) for the whole desktop and keeps
// them until told to stop:
//
//   wine_bench_idle_hooks_installer.exe         installs, prints "hooked",
//                                               waits (up to 10 minutes)
//   wine_bench_idle_hooks_installer.exe stop    tells the first one to stop
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kStopEvent[] = "ruzid-wbench-idle-hooks-stop";
constexpr DWORD kLongestMs = 600000;

std::string Beside(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path);
  return exe.substr(0, exe.find_last_of("\\/") + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, kStopEvent);
  if (stop == nullptr) return 1;
  if (argc > 1 && std::strcmp(argv[1], "stop") == 0) {
    SetEvent(stop);
    return 0;
  }
  HMODULE module = LoadLibraryA(Beside("wine_bench_idle_hooks.dll").c_str());
  const auto sent = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(module, "IdleSentMessage")));
  const auto taken = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(module, "IdleTakenMessage")));
  HHOOK sentHook = sent ? SetWindowsHookExA(WH_CALLWNDPROC, sent, module, 0) : nullptr;
  HHOOK takenHook = taken ? SetWindowsHookExA(WH_GETMESSAGE, taken, module, 0) : nullptr;
  if (sentHook == nullptr || takenHook == nullptr) {
    std::fprintf(stderr, "idle hooks: cannot install (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("hooked\n");
  std::fflush(stdout);
  // Its messages are delivered, as formhost watch delivers its own: the
  // two settings differ only in what the hooks do.
  const DWORD until = GetTickCount() + kLongestMs;
  while (GetTickCount() < until &&
         MsgWaitForMultipleObjects(1, &stop, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&message);
    }
  }
  const bool removed =
      UnhookWindowsHookEx(sentHook) != FALSE && UnhookWindowsHookEx(takenHook) != FALSE;
  return removed ? 0 : 1;
}
