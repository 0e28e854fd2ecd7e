// Wall-clock helpers for the bounded waits of scripts that talk to another
// process: a deadline, and a short sleep between pumps.
#ifndef FORMHOST_CLOCK_H_
#define FORMHOST_CLOCK_H_

#include <cstdint>
#include <string>

namespace formhost {

uint64_t NowMs();
void SleepMs(uint32_t ms);
// The local time of day, "HH:MM:SS.mmm".
std::string ClockNow();

}  // namespace formhost

#endif  // FORMHOST_CLOCK_H_
