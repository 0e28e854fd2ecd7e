/*
 * Fills the start-up values through one replaceable function pointer, which begins as the
 * operating-system reader. RunStartup calls whatever is installed at that moment and returns its
 * outcome unchanged. The built-in reader reports success on either platform, even when /proc
 * cannot be read and the command line stays empty.
 */
#include "ddesub/startup.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#endif

namespace ruzid::ddesub {
namespace {

// Zeroing first pads a short text: 5 characters leave 123 zero bytes after them, while 200 are cut
// to 128.
void CopyCommandLine(const char* text, size_t length, StartupValues& values) {
  std::memset(values.commandLine, 0, sizeof values.commandLine);
  std::memcpy(values.commandLine, text, std::min(length, sizeof values.commandLine));
}

bool OperatingSystemStartup(StartupValues& values, int32_t& result) {
#if defined(_WIN32)
  values.instance = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
  values.previousInstance = 0;
  const char* line = GetCommandLineA();
  CopyCommandLine(line, line != nullptr ? std::strlen(line) : 0, values);
  STARTUPINFOA info{};
  info.cb = sizeof info;
  GetStartupInfoA(&info);
  values.showState = (info.dwFlags & STARTF_USESHOWWINDOW) != 0 ? info.wShowWindow : SW_SHOWNORMAL;
#else
  values.instance = static_cast<uint32_t>(getpid());
  values.previousInstance = 0;
  // The command line with its arguments separated by spaces, as Windows has it.
  std::string line;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (file) line.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // Each argument ends in a zero byte there, so the last one leaves a trailing space for the loop
  // below.
  std::replace(line.begin(), line.end(), '\0', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  CopyCommandLine(line.data(), line.size(), values);
  values.showState = 1;  // shown normally
#endif
  result = 0;
  return true;
}

// Set on first use; returning a reference lets the setter replace it.
StartupRoutine& Installed() {
  static StartupRoutine routine = &OperatingSystemStartup;
  return routine;
}

}  // namespace

bool RunStartup(StartupValues& values, int32_t& result) {
  return Installed()(values, result);
}

void SetStartupRoutineForTesting(StartupRoutine routine) {
  Installed() = routine != nullptr ? routine : &OperatingSystemStartup;
}

}  // namespace ruzid::ddesub
