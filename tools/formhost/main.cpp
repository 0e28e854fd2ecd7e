// formhost: plays the host screen run-time for forms that use the bridge, and
// runs a script of their requests, the host's answers and the other DDE
// applications; or, as a DDE command-line tool, lists, requests, pokes,
// executes and advises against the system's DDE servers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "interpreter.h"
#include "script_parser.h"
#include "transcript.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#ifndef RUZID_VERSION
#define RUZID_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] =
    "usage: formhost [--quiet | --json] [--check] [--keep-going] SCRIPT.fh | - | -i\n"
    "       formhost list [SERVICE [TOPIC]]\n"
    "       formhost request SERVICE TOPIC ITEM...\n"
    "       formhost poke SERVICE TOPIC ITEM VALUE\n"
    "       formhost execute SERVICE TOPIC COMMAND\n"
    "       formhost advise SERVICE TOPIC ITEM... [--count N] [--for SECONDS]\n"
    "       formhost --version\n"
    "  --quiet       print only failures, each with the transcript of its step\n"
    "  --json        print one JSON record per line\n"
    "  --check       read and check the script, run nothing\n"
    "  --keep-going  run on after a failed expectation; end with every failure\n"
    "  -             read the script from standard input\n"
    "  -i            run script lines as they are typed\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) {
    std::cerr << "formhost: " << problem << "\n";
  }
  std::cerr << kUsage;
  return 2;
}

struct Options {
  formhost::TranscriptStyle style = formhost::TranscriptStyle::kReadable;
  bool quiet = false;
  bool json = false;
  bool checkOnly = false;
  bool keepGoing = false;
  bool interactive = false;
  std::string path;
};

// A file that cannot be run: an error record under --json, a line on
// standard error otherwise; exit status 2.
int Refuse(const Options& options, const std::string& file, int line, const std::string& message) {
  if (options.json) {
    formhost::Transcript transcript(std::cout, formhost::TranscriptStyle::kJson);
    transcript.Write(formhost::Record{
        "error",
        line,
        "",
        {},
        formhost::Record::Show::kJsonOnly,
        {formhost::TextField("file", file), formhost::TextField("message", message)}});
    transcript.Write(formhost::Record{
        "end",
        0,
        "",
        {},
        formhost::Record::Show::kJsonOnly,
        {formhost::BoolField("passed", false), formhost::NumberField("expectations", 0),
         formhost::NumberField("failed", 0)}});
  } else {
    std::cerr << file;
    if (line != 0) {
      std::cerr << ":" << line;
    }
    std::cerr << ": " << message << "\n";
  }
  return 2;
}

void Warn(const Options& options, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    if (options.json) {
      std::cout << "{\"kind\":\"warning\",\"line\":0,\"message\":" << formhost::JsonString(warning)
                << "}\n";
    } else {
      std::cerr << "warning: " << warning << "\n";
    }
  }
}

bool StandardInputIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

// What -i shows before each line typed at a terminal: one prompt for a new
// line, another while a call waits for its item lines. They go to standard
// error, so that standard output stays the transcript (and JSON lines stay
// JSON lines).
constexpr char kPrompt[] = "formhost> ";
constexpr char kItemPrompt[] = "    item> ";

// formhost -i: each line runs as it is typed. A call's item lines follow it;
// the call runs at the next line that is not an item line (an empty line will do).
// A prompt is shown only when a person types: input from a pipe or a file
// gives the plain transcript.
int Interactive(const Options& options) {
  formhost::Transcript transcript(std::cout, options.style);
  formhost::Interpreter interpreter(transcript);
  interpreter.SetKeepGoing(true);
  interpreter.Begin("-");
  const bool prompting = StandardInputIsTerminal();
  bool callPending = false;
  std::string accepted;
  size_t ran = 0;
  std::string line;
  for (;;) {
    if (prompting) {
      std::cerr << (callPending ? kItemPrompt : kPrompt) << std::flush;
    }
    if (!std::getline(std::cin, line)) {
      if (prompting) {
        std::cerr << "\n";  // the end of input was typed at the prompt
      }
      break;
    }
    const std::string candidate = accepted + line + "\n";
    formhost::Script script;
    try {
      script = formhost::ParseScript(candidate, "-");
    } catch (const formhost::ScriptError& error) {
      std::cerr << error.what() << "\n";
      accepted += "\n";  // keeps the line numbers of what follows
      continue;
    }
    accepted = candidate;
    const bool isItemOrCall =
        line.find_first_not_of(" \t") != std::string::npos &&
        (line.find("call") != std::string::npos || line.find("item") != std::string::npos);
    size_t runnable = script.commands.size();
    callPending = isItemOrCall && runnable > 0 && script.commands.back().verb == "call";
    if (callPending) {
      --runnable;  // its item lines may follow
    }
    for (; ran < runnable; ++ran) {
      interpreter.Step(script.commands[ran]);
    }
  }
  formhost::Script script;
  try {
    script = formhost::ParseScript(accepted, "-");
  } catch (const formhost::ScriptError&) {
  }
  for (; ran < script.commands.size(); ++ran) {
    interpreter.Step(script.commands[ran]);
  }
  return interpreter.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && formhost::IsDdeCommand(args[0])) {
    return formhost::RunDdeCommand(args, std::cout, std::cerr);
  }
  Options options;
  bool hasPath = false;
  for (const std::string& arg : args) {
    if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--check") {
      options.checkOnly = true;
    } else if (arg == "--keep-going") {
      options.keepGoing = true;
    } else if (arg == "--version") {
      std::cout << "formhost " << RUZID_VERSION << "\n";
      return 0;
    } else if (arg == "--help" || arg == "-h") {
      return Usage("");
    } else if (arg == "-i") {
      options.interactive = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (hasPath) {
      return Usage("one script at a time (" + options.path + " and " + arg + ")");
    } else {
      options.path = arg;
      hasPath = true;
    }
  }
  if (options.quiet && options.json) {
    return Usage("--quiet and --json cannot be used together");
  }
  options.style = options.json    ? formhost::TranscriptStyle::kJson
                  : options.quiet ? formhost::TranscriptStyle::kQuiet
                                  : formhost::TranscriptStyle::kReadable;
  if (options.interactive) {
    if (hasPath) {
      return Usage("-i reads its lines from the terminal, not from " + options.path);
    }
    return Interactive(options);
  }
  if (!hasPath) {
    return Usage("no script given");
  }
  std::stringstream text;
  if (options.path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::error_code error;
    if (std::filesystem::is_directory(options.path, error)) {
      return Refuse(options, options.path, 0, "is a directory, not a script");
    }
    std::ifstream file(options.path, std::ios::binary);
    if (!file) {
      return Refuse(options, options.path, 0,
                    std::string("cannot be read: ") + std::strerror(errno));
    }
    text << file.rdbuf();
  }
  try {
    formhost::Script script = formhost::ParseScript(text.str(), options.path);
    Warn(options, script.warnings);
    if (options.checkOnly) {
      return 0;
    }
    formhost::Transcript transcript(std::cout, options.style);
    formhost::Interpreter interpreter(transcript);
    interpreter.SetKeepGoing(options.keepGoing);
    return interpreter.Run(script);
  } catch (const formhost::ScriptError& error) {
    return Refuse(options, error.file, error.line, error.message);
  } catch (const std::exception& error) {
    return Refuse(options, options.path, 0, error.what());
  }
}
