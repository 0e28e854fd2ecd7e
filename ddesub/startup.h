// The one-time start-up step of DDESUB: it takes the process's start-up
// values (instance handle, previous instance, command line, show state) from
// the operating system. The values are kept and not used further. The step
// goes through one replaceable routine so that a test can make it fail.
#ifndef RUZID_DDESUB_STARTUP_H_
#define RUZID_DDESUB_STARTUP_H_

#include <cstdint>

namespace ruzid::ddesub {

inline constexpr int kCommandLineSize = 128;

struct StartupValues {
  uint32_t instance = 0;          // the program's module handle (elsewhere its process id)
  uint32_t previousInstance = 0;  // always 0
  char commandLine[kCommandLineSize] = {};  // cut to 128 bytes, not terminated when full
  uint16_t showState = 0;
};

// Fills `values` and `result` (the routine's function result) and returns
// true; returns false when the routine cannot be called.
using StartupRoutine = bool (*)(StartupValues& values, int32_t& result);

// Runs the installed start-up routine.
bool RunStartup(StartupValues& values, int32_t& result);

// Installs `routine` in place of the operating-system one; nullptr puts the
// operating-system routine back. For tests only.
void SetStartupRoutineForTesting(StartupRoutine routine);

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_STARTUP_H_
