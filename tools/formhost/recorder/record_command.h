// formhost record AS TARGET [--topic T]... [--out FILE] [--count N]
// [--for SECONDS] [--json]: stands between the clients of service AS and
// the service TARGET and writes what passed as a replayable script.
#ifndef RUZID_TOOLS_FORMHOST_RECORDER_RECORD_COMMAND_H_
#define RUZID_TOOLS_FORMHOST_RECORDER_RECORD_COMMAND_H_

#include <string>
#include <vector>

#include "tools/formhost/shared/command_output.h"

namespace ruzid::formhost {

// args[0] is the sub-command's name; usage its usage line, shown for --help
// and after a mistake. 0 when recorded, 1 when recording could not start or
// the file could not be written, 2 for a usage mistake.
int RunRecordCommand(const std::vector<std::string>& args, const std::string& usage,
                     OutputStreams streams);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_RECORDER_RECORD_COMMAND_H_
