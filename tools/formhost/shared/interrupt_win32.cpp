#include <windows.h>

#include <atomic>

#include "tools/formhost/shared/interrupt.h"

namespace ruzid::formhost {

namespace {

std::atomic<int> g_interrupts{0};

// Runs on a thread of its own that the console starts for each event.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;
  }
  if (g_interrupts.fetch_add(1) != 0) {
    TerminateProcess(GetCurrentProcess(), kInterruptedExitStatus);
  }
  return TRUE;
}

}  // namespace

void CatchInterrupts() {
  // A process started in a new process group begins with Ctrl-C ignored.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() {
  return g_interrupts.load() != 0;
}

}  // namespace ruzid::formhost
