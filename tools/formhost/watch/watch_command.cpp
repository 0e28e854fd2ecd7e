#include "tools/formhost/watch/watch_command.h"

#include "tools/formhost/transcript.h"

namespace ruzid::formhost::watch {

int RunWatchCommand(const std::vector<std::string>& args, const std::string& usage,
                    ::formhost::OutputStreams streams) {
  WatchOptions options;
  const std::string problem = ParseWatchOptions(args, options);
  if (problem.empty() && options.help) {
    streams.out << "usage: " << usage;
    return 0;
  }
  if (!problem.empty()) {
    streams.err << "formhost: " << ::formhost::EscapeLine(problem) << "\nusage: " << usage;
    return 2;
  }
  return Watch(options, streams);
}

}  // namespace ruzid::formhost::watch
