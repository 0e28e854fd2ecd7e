// The desktop as the decoder asks about it (watch_events.h), from user32
// and kernel32; program names are remembered per process, since a process
// that went away can no longer be asked. Also the watch's own DDEML
// instance, which hears services registered and unregistered.
#ifndef RUZID_FORMHOST_WATCH_WATCH_DESKTOP_WIN32_H_
#define RUZID_FORMHOST_WATCH_WATCH_DESKTOP_WIN32_H_

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tools/formhost/watch/watch_events.h"

namespace ruzid::formhost::watch {

class WindowsDesktop : public Desktop {
 public:
  uint32_t ProcessOfWindow(uint32_t window) const override;
  std::string ProgramOf(uint32_t process) const override;
  bool WindowExists(uint32_t window) const override;
  std::string RegisteredFormatName(uint16_t format) const override;

 private:
  mutable std::map<uint32_t, std::string> programs_;
};

// A client-only DDEML instance that keeps the registrations it hears.
class ServiceListener {
 public:
  ServiceListener() = default;
  ~ServiceListener();
  ServiceListener(const ServiceListener&) = delete;
  ServiceListener& operator=(const ServiceListener&) = delete;

  // Empty when listening, else the DDEML error.
  std::string Start();
  // Delivers the waiting messages, then hands over what was heard.
  std::vector<ShownService> Take();
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_DESKTOP_WIN32_H_
