// The two global hooks of ruzidwatch.dll, found beside formhost.exe,
// installed for the whole desktop and removed again.
#ifndef RUZID_FORMHOST_WATCH_WATCH_HOOKS_WIN32_H_
#define RUZID_FORMHOST_WATCH_WATCH_HOOKS_WIN32_H_

#include <windows.h>

#include <string>
#include <vector>

namespace ruzid::formhost::watch {

class WatchHooks {
 public:
  WatchHooks() = default;
  ~WatchHooks();
  WatchHooks(const WatchHooks&) = delete;
  WatchHooks& operator=(const WatchHooks&) = delete;

  // Empty when both hooks are in place, else why not (nothing is left
  // installed then).
  std::string Install();
  // Removes them; one line for each UnhookWindowsHookEx that failed.
  std::vector<std::string> Remove();

 private:
  HMODULE module_ = nullptr;
  HHOOK sent_ = nullptr;
  HHOOK taken_ = nullptr;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_HOOKS_WIN32_H_
