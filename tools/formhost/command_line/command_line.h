// formhost's sub-commands ("formhost NAME ..."): the DDE operations list,
// request, poke, execute and advise against whatever DDE servers the system
// has, record (recorder/record_command.h) and watch (watch/watch_command.h).
// Each is named once, in one table, with its arguments as its usage line
// shows them and what runs it.
#ifndef RUZID_TOOLS_FORMHOST_COMMAND_LINE_COMMAND_LINE_H_
#define RUZID_TOOLS_FORMHOST_COMMAND_LINE_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/formhost/shared/command_output.h"

namespace ruzid::formhost {

struct SubCommand;
// The shape of a DDE operation's arguments and what runs it (command_line.cpp).
struct DdeOperation;

// Runs a sub-command; args[0] is its name. The exit status: 0 on success
// (--help included), 1 when it failed (DDE failed or found nothing), 2 for a
// usage mistake.
using SubCommandRun = int (*)(const SubCommand& command, const std::vector<std::string>& args,
                              OutputStreams streams);

struct SubCommand {
  const char* name;
  const char* arguments;  // as its usage line shows them, less the [--json] every one takes
  SubCommandRun run;
  const DdeOperation* operation;  // null for record
};

// "formhost NAME ARGUMENTS [--json]\n".
std::string UsageLine(const SubCommand& command);

// Which sub-commands a usage text lists.
enum class UsageOf : uint8_t { kEvery, kDdeOperations };
// Their usage lines, each indented by seven spaces (to stand under "usage: ").
std::string UsageLines(UsageOf which);

// The sub-command named `word`, or null.
const SubCommand* FindSubCommand(const std::string& word);

// The sub-command `word` most likely meant, when it is one within two
// letters of a sub-command's name but not one itself; else null.
const SubCommand* NearestSubCommand(const std::string& word);

// Runs the sub-command args[0] names (which must be one). The DDE operations
// print "SERVICE<TAB>TOPIC", "ITEM=VALUE", "ok" or "HH:MM:SS.mmm ITEM=VALUE"
// lines on out (with --json, one JSON object per line and an end record);
// failures and usage mistakes on err.
int RunSubCommand(const std::vector<std::string>& args, OutputStreams streams);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_COMMAND_LINE_COMMAND_LINE_H_
