// Ctrl-C, Ctrl-Break and closing the console ask the watch to stop: the
// handler only sets a flag, which the watch's loop reads between rounds.
#ifndef RUZID_FORMHOST_WATCH_CONSOLE_STOP_WIN32_H_
#define RUZID_FORMHOST_WATCH_CONSOLE_STOP_WIN32_H_

namespace ruzid::formhost::watch {

class ConsoleStop {
 public:
  ConsoleStop();
  ~ConsoleStop();
  ConsoleStop(const ConsoleStop&) = delete;
  ConsoleStop& operator=(const ConsoleStop&) = delete;

  bool Requested() const;
};

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_CONSOLE_STOP_WIN32_H_
