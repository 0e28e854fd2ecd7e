#include "tools/formhost/recorder/record_command.h"

#include <cstdint>
#include <optional>

#include "tools/formhost/recorder/recorder.h"
#include "tools/formhost/recorder/recording_script.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/command_output.h"
#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost {

namespace {

constexpr uint64_t kLongestSeconds = 24ULL * 60 * 60;

struct RecordArguments {
  RecorderSetup setup;
  std::string out;
  std::optional<uint64_t> count;
  std::optional<uint64_t> seconds;
  bool json = false;
  bool help = false;
};

std::optional<uint64_t> Whole(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// Reads the option at args[i]; i moves past its value. Empty when fine.
std::string ReadOption(const std::vector<std::string>& args, size_t& i, RecordArguments& parsed) {
  const std::string& option = args[i];
  if (option == "--json" || option == "--help") {
    (option == "--json" ? parsed.json : parsed.help) = true;
    return "";
  }
  if (option != "--topic" && option != "--out" && option != "--count" && option != "--for") {
    return "unknown option " + ShowText(option) + " for record";
  }
  if (i + 1 >= args.size()) {
    return option + " needs a value";
  }
  const std::string& value = args[++i];
  if (option == "--topic") {
    parsed.setup.topics.push_back(value);
  } else if (option == "--out") {
    parsed.out = value;
  } else {
    const std::optional<uint64_t> number = Whole(value);
    if (!number) {
      return option + " needs a whole number, found " + ShowText(value);
    }
    if (option == "--for" && *number > kLongestSeconds) {
      return "--for takes at most 86400 seconds (24 hours), found " + ShowText(value);
    }
    (option == "--count" ? parsed.count : parsed.seconds) = number;
  }
  return "";
}

std::string Parse(const std::vector<std::string>& args, RecordArguments& parsed) {
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!optionsEnded && args[i] == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && args[i].rfind("--", 0) == 0) {
      std::string problem = ReadOption(args, i, parsed);
      if (!problem.empty()) {
        return problem;
      }
    } else {
      words.push_back(args[i]);
    }
  }
  if (parsed.help) {
    return "";
  }
  if (words.size() != 2) {
    return words.size() < 2 ? "record needs AS and TARGET (record AS TARGET)"
                            : "record takes 2 arguments (AS TARGET); " + ShowText(words[2]) +
                                  (words.size() > 3 ? " and more are" : " is") + " extra";
  }
  if (parsed.json && parsed.out.empty()) {
    return "record --json writes the live log to standard output: give the script's file with "
           "--out";
  }
  parsed.setup.as = words[0];
  parsed.setup.target = words[1];
  return "";
}

// Forwards until --count transactions, --for seconds or Ctrl-C.
void Pump(Recorder& recorder, const RecordArguments& arguments) {
  const uint64_t deadline = NowMs() + arguments.seconds.value_or(0) * 1000;
  while (!Interrupted() && (!arguments.count || recorder.Forwarded() < *arguments.count) &&
         (!arguments.seconds || NowMs() < deadline)) {
    ddeml_pump();
    recorder.DeliverHeld();
    SleepMs(10);
  }
}

}  // namespace

int RunRecordCommand(const std::vector<std::string>& args, const std::string& usage,
                     OutputStreams streams) {
  std::ostream& out = streams.out;
  std::ostream& err = streams.err;
  RecordArguments arguments;
  const std::string problem = Parse(args, arguments);
  if (arguments.help && problem.empty()) {
    out << "usage: " << usage;
    return 0;
  }
  // Under --json every way out ends with the end record.
  CommandOutput output(streams, arguments.json ? OutputStyle::kJson : OutputStyle::kPlain);
  if (!problem.empty()) {
    output.Mistake(problem);
    output.End(false);
    err << "formhost: " << EscapeLine(problem) << "\nusage: " << usage;
    return 2;
  }
  if (!arguments.out.empty()) {
    const std::string reason = CheckWritable(arguments.out);
    if (!reason.empty()) {
      err << "formhost: cannot record: cannot write " << ShowText(arguments.out) << ": "
          << EscapeLine(reason) << "\n";
      return 1;
    }
  }
  Recorder recorder(arguments.setup);
  if (arguments.json) {
    recorder.OnStep([&](const RecordedStep& step) {
      out << StepJson(recorder, step) << "\n";
      out.flush();
    });
  }
  const std::string failure = recorder.Start();
  if (!failure.empty()) {
    err << "formhost: cannot record: " << EscapeLine(failure) << "\n";
    output.End(false);
    return 1;
  }
  err << "formhost: recording " << EscapeLine(arguments.setup.as) << " in front of "
      << EscapeLine(arguments.setup.target) << "; Ctrl-C ends it\n";
  Pump(recorder, arguments);
  recorder.Stop();
  const std::string script = RecordingScript(recorder);
  if (arguments.out.empty()) {
    out << script;
  } else if (const std::string reason = WriteFileWhole(arguments.out, script); !reason.empty()) {
    err << "formhost: cannot write " << ShowText(arguments.out) << ": " << EscapeLine(reason)
        << "\n";
    output.End(false);
    return 1;
  }
  const uint64_t forwarded = recorder.Forwarded();
  err << "formhost: " << forwarded << (forwarded == 1 ? " transaction" : " transactions")
      << " recorded\n";
  output.End(true, Interrupted());
  return 0;
}

}  // namespace ruzid::formhost
