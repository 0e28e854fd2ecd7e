// formhost watch: every DDE conversation of the desktop as it happens (the
// Windows build; elsewhere it says that it needs a real DDEML desktop).
#ifndef RUZID_FORMHOST_WATCH_WATCH_COMMAND_H_
#define RUZID_FORMHOST_WATCH_WATCH_COMMAND_H_

#include <string>
#include <vector>

#include "tools/formhost/shared/command_output.h"
#include "tools/formhost/watch/watch_options.h"

namespace ruzid::formhost::watch {

// args[0] is the sub-command's name; usage its usage line. 0 when the
// watch ran (ended by Ctrl-C, --for or --count), 1 when it could not start
// (another watch runs, no ruzidwatch.dll) or the script could not be
// written, 2 for a usage mistake or where there is no desktop to watch.
int RunWatchCommand(const std::vector<std::string>& args, const std::string& usage,
                    ::ruzid::formhost::OutputStreams streams);

// The platform's part (watch_command_win32.cpp, watch_command_posix.cpp).
int Watch(const WatchOptions& options, ::ruzid::formhost::OutputStreams streams);

}  // namespace ruzid::formhost::watch

#endif  // RUZID_FORMHOST_WATCH_WATCH_COMMAND_H_
