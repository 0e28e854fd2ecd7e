// Starting a helper program that stands beside the test or benchmark
// program: the DDE partners of the Wine tests and the benchmark's server.
#ifndef RUZID_TESTS_WINE_START_BESIDE_H_
#define RUZID_TESTS_WINE_START_BESIDE_H_

#include <windows.h>

#include <string>

namespace ruzid::wine {

// Starts the program `exeName` that stands beside this executable, with
// `argument` after its name on the command line (words separated by spaces);
// its output goes to ours. The process handle, or nullptr.
inline HANDLE StartBeside(const char* exeName, const std::string& argument) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path);
  exe = exe.substr(0, exe.find_last_of("\\/") + 1) + exeName;
  std::string commandLine = "\"" + exe + "\" " + argument;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace ruzid::wine

#endif  // RUZID_TESTS_WINE_START_BESIDE_H_
