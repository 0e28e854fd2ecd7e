// formhost: plays the host screen run-time for forms that use the bridge, and
// runs a script of their requests, the host's answers and the other DDE
// applications; or, as a DDE command-line tool, lists, requests, pokes,
// executes and advises against the system's DDE servers.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formhost/command_line/command_line.h"
#include "tools/formhost/script/interpreter.h"
#include "tools/formhost/script/script_parser.h"
#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/transcript.h"

#ifndef RUZID_VERSION
#define RUZID_VERSION "unknown"
#endif

namespace {

constexpr char kScriptUsage[] =
    "usage: formhost [--quiet | --json] [--check] [--keep-going] [--] SCRIPT.fh... | - | -i\n";
constexpr char kOptionsUsage[] =
    "       formhost --version | --help\n"
    "  --quiet       print only failures, each with the transcript of its step\n"
    "  --json        print one JSON record per line\n"
    "  --check       read and check the script, run nothing\n"
    "  --keep-going  run on after a failed expectation; end with every failure\n"
    "  --            what follows is the script's name, even if it starts with -\n"
    "  -             read the script from standard input\n"
    "  -i            run script lines as they are typed\n";

void PrintUsage(std::ostream& out) {
  out << kScriptUsage << ruzid::formhost::UsageLines(ruzid::formhost::UsageOf::kEvery)
      << kOptionsUsage;
}

// Whether the command line asks for --json (before any "--"): then even a
// usage mistake ends standard output with the end record.
bool g_jsonAsked = false;

// Under --json: an error record and the end record, for a run that never
// started.
void JsonNotRun(const std::string& file, int line, const std::string& message) {
  ruzid::formhost::Transcript transcript(std::cout, ruzid::formhost::TranscriptStyle::kJson);
  std::vector<ruzid::formhost::Field> error = {ruzid::formhost::TextField("message", message)};
  if (!file.empty()) {
    error.insert(error.begin(), ruzid::formhost::TextField("file", file));
  }
  transcript.Write(ruzid::formhost::Record{
      "error", line, "", {}, ruzid::formhost::Record::Show::kJsonOnly, error});
  transcript.Write(ruzid::formhost::Record{
      "end",
      0,
      "",
      {},
      ruzid::formhost::Record::Show::kJsonOnly,
      {ruzid::formhost::BoolField("passed", false), ruzid::formhost::NumberField("expectations", 0),
       ruzid::formhost::NumberField("failed", 0)}});
}

// A usage mistake: the problem and the usage on standard error, exit status 2.
int Usage(const std::string& problem) {
  if (g_jsonAsked) {
    JsonNotRun("", 0, problem);
  }
  std::cerr << "formhost: " << ruzid::formhost::EscapeLine(problem) << "\n";
  PrintUsage(std::cerr);
  return 2;
}

struct Options {
  ruzid::formhost::TranscriptStyle style = ruzid::formhost::TranscriptStyle::kReadable;
  bool quiet = false;
  bool json = false;
  bool checkOnly = false;
  bool keepGoing = false;
  bool interactive = false;
  std::vector<std::string> paths;  // run one after another in this process
};

// A file that cannot be run: an error record under --json, a line on
// standard error otherwise; exit status 2.
int Refuse(const Options& options, const std::string& file, int line, const std::string& message) {
  if (options.json) {
    JsonNotRun(file, line, message);
  } else {
    std::cerr << ruzid::formhost::EscapeLine(file);
    if (line != 0) {
      std::cerr << ":" << line;
    }
    std::cerr << ": " << ruzid::formhost::EscapeLine(message) << "\n";
  }
  return 2;
}

void Warn(const Options& options, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    if (options.json) {
      std::cout << "{\"kind\":\"warning\",\"line\":0,\"message\":"
                << ruzid::formhost::JsonString(warning) << "}\n";
    } else {
      std::cerr << "warning: " << warning << "\n";
    }
  }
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
  ruzid::formhost::Transcript transcript(std::cout, options.style);
  ruzid::formhost::Interpreter interpreter(transcript);
  interpreter.SetKeepGoing(true);
  interpreter.Begin("-");
  const bool prompting = ruzid::formhost::StandardInputIsTerminal();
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
    ruzid::formhost::Script script;
    try {
      script = ruzid::formhost::ParseScript(candidate, "-");
    } catch (const ruzid::formhost::ScriptError& error) {
      std::cerr << error.what() << "\n";
      accepted += "\n";  // keeps the line numbers of what follows
      continue;
    }
    accepted = candidate;
    const bool isItemOrCall =
        line.find_first_not_of(" \t") != std::string::npos &&
        (line.find("call") != std::string::npos || line.find("item") != std::string::npos);
    size_t runnable = script.commands.size();
    callPending = isItemOrCall && runnable > 0 &&
                  script.commands.back().verbId == ruzid::formhost::Verb::kCall;
    if (callPending) {
      --runnable;  // its item lines may follow
    }
    for (; ran < runnable; ++ran) {
      interpreter.Step(script.commands[ran]);
    }
    if (ruzid::formhost::Interrupted()) {
      break;
    }
  }
  ruzid::formhost::Script script;
  try {
    script = ruzid::formhost::ParseScript(accepted, "-");
  } catch (const ruzid::formhost::ScriptError&) {
  }
  for (; ran < script.commands.size(); ++ran) {
    interpreter.Step(script.commands[ran]);
  }
  return interpreter.Finish();
}

enum class Parsed { kRun, kDone, kMistake };

struct ParseOutcome {
  Parsed parsed = Parsed::kRun;
  int status = 0;
};

// Reads one option; kDone for those that answer at once (--help, --version).
ParseOutcome ParseOption(const std::string& arg, size_t argumentCount, Options& options) {
  if (arg == "--quiet") {
    options.quiet = true;
  } else if (arg == "--json") {
    options.json = true;
  } else if (arg == "--check") {
    options.checkOnly = true;
  } else if (arg == "--keep-going") {
    options.keepGoing = true;
  } else if (arg == "--version") {
    if (argumentCount != 1) {
      return {Parsed::kMistake, Usage("--version takes no other argument")};
    }
    std::cout << "formhost " << RUZID_VERSION << "\n";
    return {Parsed::kDone, 0};
  } else if (arg == "--help" || arg == "-h") {
    PrintUsage(std::cout);
    return {Parsed::kDone, 0};
  } else if (arg == "-i") {
    options.interactive = true;
  } else {
    return {Parsed::kMistake, Usage("unknown option " + ruzid::formhost::ShowText(arg))};
  }
  return {};
}

ParseOutcome ParseOptions(const std::vector<std::string>& args, Options& options) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      const ParseOutcome outcome = ParseOption(arg, args.size(), options);
      if (outcome.parsed != Parsed::kRun) {
        return outcome;
      }
    } else if (arg == "-" && std::count(options.paths.begin(), options.paths.end(), "-") != 0) {
      return {Parsed::kMistake, Usage("standard input (-) can be read once")};
    } else {
      options.paths.push_back(arg);
    }
  }
  if (options.quiet && options.json) {
    return {Parsed::kMistake, Usage("--quiet and --json cannot be used together")};
  }
  options.style = options.json    ? ruzid::formhost::TranscriptStyle::kJson
                  : options.quiet ? ruzid::formhost::TranscriptStyle::kQuiet
                                  : ruzid::formhost::TranscriptStyle::kReadable;
  return {};
}

// The script's text, or nullopt when it cannot be read (refused already).
std::optional<std::string> ReadScript(const Options& options, const std::string& path,
                                      int& status) {
  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
    return text.str();
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    status = Refuse(options, path, 0, "is a directory, not a script");
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    status = Refuse(options, path, 0, std::string("cannot be read: ") + std::strerror(errno));
    return std::nullopt;
  }
  text << file.rdbuf();
  return text.str();
}

// --check: the script was read and checked; under --json the end record says so.
int Checked(const Options& options) {
  if (options.json) {
    ruzid::formhost::Transcript transcript(std::cout, ruzid::formhost::TranscriptStyle::kJson);
    transcript.Write(ruzid::formhost::Record{
        "end",
        0,
        "",
        {},
        ruzid::formhost::Record::Show::kJsonOnly,
        {ruzid::formhost::BoolField("passed", true),
         ruzid::formhost::NumberField("expectations", 0), ruzid::formhost::NumberField("failed", 0),
         ruzid::formhost::BoolField("checkedOnly", true)}});
  }
  return 0;
}

// A script read and checked, or nullopt when it cannot be run (refused
// already, status set).
std::optional<ruzid::formhost::Script> LoadScript(const Options& options, const std::string& path,
                                                  int& status) {
  const std::optional<std::string> text = ReadScript(options, path, status);
  if (!text) {
    return std::nullopt;
  }
  try {
    ruzid::formhost::Script script = ruzid::formhost::ParseScript(*text, path);
    Warn(options, script.warnings);
    return script;
  } catch (const ruzid::formhost::ScriptError& error) {
    status = Refuse(options, error.file, error.line, error.message);
    return std::nullopt;
  }
}

// Each script is read when its turn comes, so that one may run a file that
// an earlier one wrote (a recording).
int RunScripts(const Options& options) {
  int status = 0;
  if (options.checkOnly) {
    for (const std::string& path : options.paths) {
      if (!LoadScript(options, path, status)) {
        return status;
      }
    }
    return Checked(options);
  }
  try {
    ruzid::formhost::Transcript transcript(std::cout, options.style);
    ruzid::formhost::Interpreter interpreter(transcript);
    interpreter.SetKeepGoing(options.keepGoing);
    for (const std::string& path : options.paths) {
      const std::optional<ruzid::formhost::Script> script = LoadScript(options, path, status);
      if (!script) {
        return status;
      }
      if (!interpreter.RunPart(*script)) {
        break;
      }
    }
    return interpreter.Finish();
  } catch (const std::exception& error) {
    return Refuse(options, options.paths.back(), 0, error.what());
  }
}

// The index of the first word that is no option ("--name"), before any "--".
size_t FirstWord(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size() && args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
    ++i;
  }
  return i;
}

// "formhost --json list": the options that came first go to the sub-command.
std::vector<std::string> SubCommandFirst(const std::vector<std::string>& args, size_t word) {
  std::vector<std::string> moved = {args[word]};
  moved.insert(moved.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(word));
  moved.insert(moved.end(), args.begin() + static_cast<std::ptrdiff_t>(word) + 1, args.end());
  return moved;
}

// A mistyped sub-command: a first word that names no file but is close to
// a sub-command's name.
bool Mistyped(const Options& options, const std::vector<std::string>& args, size_t word) {
  if (word >= args.size() || options.paths.empty() || options.paths[0] != args[word]) {
    return false;
  }
  std::error_code error;
  if (std::filesystem::exists(args[word], error)) {
    return false;
  }
  return ruzid::formhost::NearestSubCommand(args[word]) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  ruzid::formhost::CatchInterrupts();
  const std::vector<std::string> args(argv + 1, argv + argc);
  g_jsonAsked = std::find(args.begin(), std::find(args.begin(), args.end(), "--"), "--json") !=
                std::find(args.begin(), args.end(), "--");
  const size_t word = FirstWord(args);
  if (word < args.size() && ruzid::formhost::FindSubCommand(args[word]) != nullptr) {
    return ruzid::formhost::RunSubCommand(SubCommandFirst(args, word), {std::cout, std::cerr});
  }
  Options options;
  const ParseOutcome outcome = ParseOptions(args, options);
  if (outcome.parsed != Parsed::kRun) {
    return outcome.status;
  }
  if (Mistyped(options, args, word)) {
    return Usage("unknown command " + ruzid::formhost::ShowText(args[word]) + "; did you mean " +
                 ruzid::formhost::ShowText(ruzid::formhost::NearestSubCommand(args[word])->name) +
                 "?");
  }
  if (options.interactive) {
    if (!options.paths.empty()) {
      return Usage("-i reads its lines from the terminal, not from " +
                   ruzid::formhost::ShowText(options.paths[0]));
    }
    return Interactive(options);
  }
  if (options.paths.empty()) {
    return Usage("no script given");
  }
  return RunScripts(options);
}
