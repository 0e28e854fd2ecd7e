// formhost: plays the host screen run-time for forms that use the bridge, and
// runs a script of their requests, the host's answers and the other DDE
// applications. Usage: formhost [--quiet | --json] [--check] SCRIPT.fh
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "interpreter.h"
#include "script_parser.h"
#include "transcript.h"

namespace {

int usage() {
  std::cerr << "usage: formhost [--quiet | --json] [--check] SCRIPT.fh\n"
               "  --quiet  print only failures\n"
               "  --json   print one JSON record per line\n"
               "  --check  read and check the script, run nothing\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  formhost::TranscriptStyle style = formhost::TranscriptStyle::Readable;
  bool checkOnly = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quiet") {
      style = formhost::TranscriptStyle::Quiet;
    } else if (arg == "--json") {
      style = formhost::TranscriptStyle::Json;
    } else if (arg == "--check") {
      checkOnly = true;
    } else if (arg.starts_with('-') || !path.empty()) {
      return usage();  // an unknown option, or a second script
    } else {
      path = arg;
    }
  }
  if (path.empty()) {
    return usage();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << path << ": cannot be read\n";
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  try {
    formhost::Script script = formhost::parseScript(text.str(), path);
    if (checkOnly) {
      return 0;
    }
    formhost::Transcript transcript(std::cout, style);
    formhost::Interpreter interpreter(transcript);
    return interpreter.run(script);
  } catch (const formhost::ScriptError& error) {
    std::cerr << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << path << ": " << error.what() << "\n";
    return 2;
  }
}
