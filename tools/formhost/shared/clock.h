// Wall-clock helpers for the bounded waits of scripts that talk to another
// process: a deadline, and a short sleep between pumps.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_CLOCK_H_
#define RUZID_TOOLS_FORMHOST_SHARED_CLOCK_H_

#include <cstdint>
#include <string>

namespace ruzid::formhost {

uint64_t NowMs();
void SleepMs(uint32_t ms);
// The local time of day, "HH:MM:SS.mmm".
std::string ClockNow();

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_CLOCK_H_
