#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "tools/formhost/shared/interrupt.h"

namespace ruzid::formhost {

namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by a signal handler");

void OnInterrupt(int /*signal*/) {
  if (g_interrupts.fetch_add(1) != 0) {
    _exit(kInterruptedExitStatus);
  }
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read from the terminal (formhost -i) returns, so the
  // run ends instead of waiting for the next line.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() {
  return g_interrupts.load() != 0;
}

}  // namespace ruzid::formhost
