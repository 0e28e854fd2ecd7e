// formhost as a DDE command-line tool: list, request, poke, execute and
// advise against whatever DDE servers the system has.
#ifndef FORMHOST_COMMAND_LINE_H_
#define FORMHOST_COMMAND_LINE_H_

#include <ostream>
#include <string>
#include <vector>

namespace formhost {

// The usage lines of the operations, for formhost's own usage text.
extern const char kCommandUsage[];

// True when the first argument names one of the operations.
bool IsDdeCommand(const std::string& word);

// Runs one operation (args[0] is its name). Output as "SERVICE<TAB>TOPIC",
// "ITEM=VALUE", "ok" or "HH:MM:SS.mmm ITEM=VALUE" lines on out (with --json,
// one JSON object per line and an end record); failures and usage mistakes
// on err. 0 on success (--help included), 1 when DDE failed or found
// nothing, 2 for a usage mistake.
int RunDdeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace formhost

#endif  // FORMHOST_COMMAND_LINE_H_
