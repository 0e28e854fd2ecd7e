// Reads a formhost script. The whole script is parsed and checked before
// anything runs: a mistake is reported with the file, the line and what was
// expected there, and nothing of the script is carried out.
#ifndef RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_PARSER_H_
#define RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_PARSER_H_

#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/formhost/script/script.h"

namespace ruzid::formhost {

// "file:line: what was expected, what was found".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(const std::string& fileName, int lineNumber, const std::string& what)
      : std::runtime_error(fileName + ":" + std::to_string(lineNumber) + ": " + what),
        file(fileName),
        line(lineNumber),
        message(what) {}
  std::string file;
  int line;
  std::string message;
};

// Parses and checks a script; throws ScriptError at the first mistake.
Script ParseScript(std::string_view text, const std::string& fileName);

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SCRIPT_SCRIPT_PARSER_H_
