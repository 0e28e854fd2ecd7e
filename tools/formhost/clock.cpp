#include "clock.h"

#include <chrono>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace formhost {

uint64_t NowMs() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set; only the difference between two
  // results means anything.
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms) {
#if defined(_WIN32)
  Sleep(ms);
#else
  // Splits the pause into seconds and nanoseconds: 1500 ms gives 1 s and 500000000 ns.
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
#endif
}

}  // namespace formhost
