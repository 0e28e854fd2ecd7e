// formhost record AS TARGET [--topic T]... [--out FILE] [--count N]
// [--for SECONDS] [--json]: stands between the clients of service AS and
// the service TARGET and writes what passed as a replayable script.
#ifndef FORMHOST_RECORD_COMMAND_H_
#define FORMHOST_RECORD_COMMAND_H_

#include <string>
#include <vector>

#include "command_output.h"

namespace formhost {

// args[0] is the sub-command's name; usage its usage line, shown for --help
// and after a mistake. 0 when recorded, 1 when recording could not start or
// the file could not be written, 2 for a usage mistake.
int RunRecordCommand(const std::vector<std::string>& args, const std::string& usage,
                     OutputStreams streams);

}  // namespace formhost

#endif  // FORMHOST_RECORD_COMMAND_H_
