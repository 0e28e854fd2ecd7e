#include "tools/formhost/watch/watch_command.h"

#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost::watch {

int RunWatchCommand(const std::vector<std::string>& args, const std::string& usage,
                    ::ruzid::formhost::OutputStreams streams) {
  WatchOptions options;
  const std::string problem = ParseWatchOptions(args, options);
  if (problem.empty() && options.help) {
    streams.out << "usage: " << usage;
    return 0;
  }
  if (!problem.empty()) {
    streams.err << "formhost: " << ::ruzid::formhost::EscapeLine(problem) << "\nusage: " << usage;
    return 2;
  }
  return Watch(options, streams);
}

}  // namespace ruzid::formhost::watch
