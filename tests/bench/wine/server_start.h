// How the benchmark's client programs start their server process:
// wine_bench_server.exe, found beside the program that starts it.
#ifndef RUZID_TESTS_BENCH_WINE_SERVER_START_H_
#define RUZID_TESTS_BENCH_WINE_SERVER_START_H_

#include <windows.h>

#include <string>

namespace ruzid::wine::bench {

// Starts the server with `arguments` (SIDE BASE BURST, bench_server.cpp);
// its process handle, or null when it could not start.
inline HANDLE StartBenchServer(const std::string& arguments) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string exe(path);
  exe = exe.substr(0, exe.find_last_of("\\/") + 1) + "wine_bench_server.exe";
  std::string commandLine = "\"" + exe + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace ruzid::wine::bench

#endif  // RUZID_TESTS_BENCH_WINE_SERVER_START_H_
