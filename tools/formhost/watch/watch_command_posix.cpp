// Without Windows' message hooks there is no desktop to watch: the native
// engine's conversations live inside one formhost process.
#include "tools/formhost/watch/watch_command.h"

namespace ruzid::formhost::watch {

int Watch(const WatchOptions&, ::ruzid::formhost::OutputStreams streams) {
  streams.err << "formhost: watch needs a real DDEML desktop: run the Windows build (formhost.exe) "
                 "on Windows or under Wine\n";
  return 2;
}

}  // namespace ruzid::formhost::watch
