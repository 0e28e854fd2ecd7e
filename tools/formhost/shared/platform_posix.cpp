// The native build: POSIX, and the in-process DDEML engine.
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "tools/formhost/shared/platform.h"

namespace ruzid::formhost {

void PauseMs(uint32_t ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void ClearEnvironment(const std::string& name) {
  unsetenv(name.c_str());
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

std::optional<UINT> RegisteredFormat(const std::string& /*name*/) {
  return std::nullopt;
}

std::string RegisteredFormatName(UINT /*format*/) {
  return "";
}

uint16_t HoldAtom(const std::string& /*name*/) {
  return 0;
}

void ReleaseAtom(uint16_t /*atom*/) {}

bool PartnerGone(HCONV /*conversation*/) {
  return false;
}

std::optional<std::vector<ServiceTopic>> ListedPairs(DWORD /*instance*/,
                                                     const std::string& /*service*/) {
  return std::nullopt;
}

bool ReachesOtherProcesses() {
  return false;
}

}  // namespace ruzid::formhost
