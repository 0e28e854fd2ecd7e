#include "tools/formhost/watch/watch_hooks_win32.h"

namespace ruzid::formhost::watch {

namespace {

constexpr char kDllName[] = "ruzidwatch.dll";

// The folder of formhost.exe, with its last separator.
std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  const size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : folder.substr(0, separator + 1);
}

std::string Failure(const char* what, DWORD error) {
  return std::string(what) + " failed (error " + std::to_string(error) + ")";
}

}  // namespace

WatchHooks::~WatchHooks() {
  Remove();
}

std::string WatchHooks::Install() {
  const std::string path = ProgramFolder() + kDllName;
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    return std::string(kDllName) + " cannot be loaded from " + path + " (error " +
           std::to_string(GetLastError()) + "); it ships beside formhost.exe";
  }
  const auto sent = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(module_, "WatchSentMessage")));
  const auto taken = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(module_, "WatchTakenMessage")));
  if (sent == nullptr || taken == nullptr) {
    Remove();
    return path + " is not formhost's " + kDllName + " (its hook procedures are missing)";
  }
  sent_ = SetWindowsHookExA(WH_CALLWNDPROC, sent, module_, 0);
  const DWORD sentError = GetLastError();
  taken_ = SetWindowsHookExA(WH_GETMESSAGE, taken, module_, 0);
  const DWORD takenError = GetLastError();
  if (sent_ == nullptr || taken_ == nullptr) {
    std::string why = sent_ == nullptr ? Failure("SetWindowsHookEx(WH_CALLWNDPROC)", sentError)
                                       : Failure("SetWindowsHookEx(WH_GETMESSAGE)", takenError);
    Remove();
    return why;
  }
  return "";
}

std::vector<std::string> WatchHooks::Remove() {
  std::vector<std::string> failures;
  if (sent_ != nullptr && UnhookWindowsHookEx(sent_) == FALSE) {
    failures.push_back(Failure("UnhookWindowsHookEx(WH_CALLWNDPROC)", GetLastError()));
  }
  if (taken_ != nullptr && UnhookWindowsHookEx(taken_) == FALSE) {
    failures.push_back(Failure("UnhookWindowsHookEx(WH_GETMESSAGE)", GetLastError()));
  }
  sent_ = nullptr;
  taken_ = nullptr;
  if (module_ != nullptr) {
    FreeLibrary(module_);
    module_ = nullptr;
  }
  return failures;
}

}  // namespace ruzid::formhost::watch
