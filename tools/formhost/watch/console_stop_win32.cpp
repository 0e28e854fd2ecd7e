#include "tools/formhost/watch/console_stop_win32.h"

#include <windows.h>

namespace ruzid::formhost::watch {

namespace {

volatile LONG g_stopRequested = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
  InterlockedExchange(&g_stopRequested, 1);
  return TRUE;
}

}  // namespace

ConsoleStop::ConsoleStop() {
  InterlockedExchange(&g_stopRequested, 0);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

ConsoleStop::~ConsoleStop() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool ConsoleStop::Requested() const {
  return InterlockedCompareExchange(&g_stopRequested, 0, 0) != 0;
}

}  // namespace ruzid::formhost::watch
