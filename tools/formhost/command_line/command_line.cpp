#include "tools/formhost/command_line/command_line.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "tools/formhost/recorder/record_command.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/edit_distance.h"
#include "tools/formhost/shared/interrupt.h"
#include "tools/formhost/shared/peers.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/text_pieces.h"
#include "tools/formhost/shared/transcript.h"
#include "tools/formhost/shared/words.h"
#include "tools/formhost/watch/watch_command.h"

namespace ruzid::formhost {

namespace {

constexpr char kPeer[] = "formhost";
constexpr size_t kAnyNumber = SIZE_MAX;
// How often a running advise checks that its partner is still there.
constexpr uint64_t kPartnerCheckMs = 1000;
// The longest --for: a day, as for the durations of scripts.
constexpr uint64_t kLongestSeconds = 24ULL * 60 * 60;

}  // namespace

// A DDE operation's command line, parsed.
struct CommandArguments {
  const SubCommand* command = nullptr;
  OutputStyle style = OutputStyle::kPlain;
  std::optional<uint64_t> count;
  std::optional<uint64_t> seconds;
  std::vector<std::string> words;
};

// The options an operation takes beyond --json and --help.
enum class ExtraOptions : uint8_t {
  kNone,
  kCountAndFor,  // advise: --count N and --for SECONDS
};

// What runs an operation, given its parsed arguments.
using OperationRun = int (*)(Peers& peers, const CommandArguments& arguments,
                             CommandOutput& output);

struct DdeOperation {
  size_t least;  // arguments, by the names below
  size_t most;
  const char* names[4];
  ExtraOptions options;
  OperationRun run;
};

namespace {

enum class Parsed { kRun, kHelp, kMistake };

struct ParseOutcome {
  Parsed parsed = Parsed::kRun;
  std::string problem;
};

std::optional<uint64_t> WholeNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 9) {
    return std::nullopt;
  }
  return std::stoull(text);
}

// Reads the option at args[i] (which starts with "--"); i moves past its value.
ParseOutcome ParseOption(const std::vector<std::string>& args, size_t& i,
                         CommandArguments& parsed) {
  const std::string& option = args[i];
  if (option == "--help") {
    return {Parsed::kHelp, ""};
  }
  if (option == "--json") {
    parsed.style = OutputStyle::kJson;
    return {};
  }
  const bool counts = parsed.command->operation->options == ExtraOptions::kCountAndFor;
  if (!counts || (option != "--count" && option != "--for")) {
    return {Parsed::kMistake,
            "unknown option " + ShowText(option) + " for " + parsed.command->name};
  }
  if (i + 1 >= args.size()) {
    return {Parsed::kMistake, option + " needs a whole number"};
  }
  const std::optional<uint64_t> value = WholeNumber(args[++i]);
  if (!value) {
    return {Parsed::kMistake, option + " needs a whole number, found " + ShowText(args[i])};
  }
  if (option == "--for" && *value > kLongestSeconds) {
    return {Parsed::kMistake, "--for takes at most " + std::to_string(kLongestSeconds) +
                                  " seconds (24 hours), found " + ShowText(args[i])};
  }
  (option == "--count" ? parsed.count : parsed.seconds) = value;
  return {};
}

// Says what is missing or extra, by the names of the arguments.
std::string CountProblem(const SubCommand& command, const std::vector<std::string>& words) {
  const DdeOperation& shape = *command.operation;
  const std::string usage = " (" + std::string(command.name) + " " + command.arguments + ")";
  if (words.size() < shape.least) {
    std::string missing;
    for (size_t k = words.size(); k < shape.least; ++k) {
      missing.append(missing.empty() ? "" : k + 1 == shape.least ? " and " : ", ");
      missing.append(shape.names[k]);
    }
    return std::string(command.name) + " needs " + missing + usage;
  }
  std::string extra;
  for (size_t k = shape.most; k < words.size() && k < shape.most + 3; ++k) {
    extra.append(extra.empty() ? "" : ", ");
    extra.append(ShowText(words[k]));
  }
  if (words.size() > shape.most + 3) {
    extra += " and " + std::to_string(words.size() - shape.most - 3) + " more";
  }
  const size_t over = words.size() - shape.most;
  return std::string(command.name) + (shape.least == shape.most ? " takes " : " takes at most ") +
         std::to_string(shape.most) + " arguments" + usage + "; " + extra +
         (over == 1 ? " is" : " are") + " extra";
}

// Options may come anywhere; "--" ends them, so that a value may start with "--".
ParseOutcome ParseArguments(const std::vector<std::string>& args, CommandArguments& parsed) {
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!optionsEnded && args[i] == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      ParseOutcome outcome = ParseOption(args, i, parsed);
      if (outcome.parsed != Parsed::kRun) {
        return outcome;
      }
    } else {
      parsed.words.push_back(args[i]);
    }
  }
  const DdeOperation& shape = *parsed.command->operation;
  if (parsed.words.size() < shape.least || parsed.words.size() > shape.most) {
    return {Parsed::kMistake, CountProblem(*parsed.command, parsed.words)};
  }
  return {};
}

// The usage of every sub-command after "usage:".
std::string OperationsUsage() {
  return UsageLines(UsageOf::kEvery).substr(6);
}

int Usage(std::ostream& err, const std::string& problem) {
  err << "formhost: " << problem << "\nusage:" << OperationsUsage();
  return 2;
}

// The "SERVICE<TAB>TOPIC" and "  ITEM=VALUE" lines of a listing, as records.
bool ShowListing(const std::string& listing, CommandOutput& output) {
  std::string service;
  bool any = false;
  for (const std::string& line : TextPieces(listing, '\n')) {
    if (line.rfind("  ", 0) == 0) {
      const size_t equals = line.find('=');
      output.SystemItem(service, {line.substr(2, equals - 2),
                                  equals == std::string::npos ? "" : line.substr(equals + 1)});
    } else if (!line.empty()) {
      const size_t tab = line.find('\t');
      service = line.substr(0, tab);
      output.Pair(service, tab == std::string::npos ? "" : line.substr(tab + 1));
      any = true;
    }
  }
  return any;
}

int RunList(Peers& peers, const CommandArguments& arguments, CommandOutput& output) {
  const std::vector<std::string>& words = arguments.words;
  const std::string service = !words.empty() ? words[0] : "";
  const std::string topic = words.size() > 1 ? words[1] : "";
  peers.List(kPeer, {service, topic});
  if (ShowListing(peers.Find(kPeer)->receipts.back().value, output)) {
    return 0;
  }
  std::string what = arguments.command->name;
  for (const std::string& word : words) {
    what.append(" ").append(ShowText(word));
  }
  return output.Failed(what + " found nothing", DdeErrorName(DMLERR_NO_CONV_ESTABLISHED));
}

int RunRequest(Peers& peers, Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  for (size_t i = 2; i < arguments.words.size(); ++i) {
    const std::string& item = arguments.words[i];
    if (!peers.Request(kPeer, item)) {
      return output.Failed("request " + ShowText(item), DdeErrorName(peer.lastError));
    }
    output.Value({item, peer.receipts.back().value});
  }
  return 0;
}

// How a poke or an execute ended, by the peer's last outcome.
int ShowTransfer(const Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  const std::string verb = arguments.command->name;
  if (!peer.lastOk) {
    return output.Failed(verb + " " + ShowText(arguments.words[2]), DdeErrorName(peer.lastError));
  }
  output.Accepted(verb);
  return 0;
}

int RunPoke(Peers& peers, Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  peers.Poke(kPeer, arguments.words[2], arguments.words[3]);
  return ShowTransfer(peer, arguments, output);
}

int RunExecute(Peers& peers, Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  peers.Execute(kPeer, arguments.words[2]);
  return ShowTransfer(peer, arguments, output);
}

// Prints the updates until --count or --for is reached, Ctrl-C, or the
// conversation ends.
int WatchAdvise(Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  const uint64_t deadline = NowMs() + arguments.seconds.value_or(0) * 1000;
  uint64_t nextCheck = NowMs() + kPartnerCheckMs;
  size_t seen = peer.receipts.size();
  uint64_t updates = 0;
  const auto counted = [&] { return arguments.count && updates >= *arguments.count; };
  while (!Interrupted() && !counted() && (!arguments.seconds || NowMs() < deadline)) {
    ddeml_pump();
    for (; seen < peer.receipts.size() && !counted(); ++seen) {
      const PeerReceipt& receipt = peer.receipts[seen];
      if (receipt.how == "advise") {
        output.Update(ClockNow(), {receipt.item, receipt.value});
        ++updates;
      }
    }
    if (counted()) {
      break;
    }
    const bool told = peer.conversation == nullptr;
    if (told || (NowMs() >= nextCheck && PartnerGone(peer.conversation))) {
      return output.Failed(arguments.command->name,
                           told ? "the server ended the conversation"
                                : "the server is gone (its DDE window was closed)");
    }
    if (NowMs() >= nextCheck) {
      nextCheck = NowMs() + kPartnerCheckMs;
    }
    SleepMs(10);
  }
  return 0;
}

int RunAdvise(Peers& peers, Peer& peer, const CommandArguments& arguments, CommandOutput& output) {
  for (size_t i = 2; i < arguments.words.size(); ++i) {
    if (!peers.Advise(kPeer, arguments.words[i], false)) {
      return output.Failed("advise " + ShowText(arguments.words[i]), DdeErrorName(peer.lastError));
    }
  }
  const int status = WatchAdvise(peer, arguments, output);
  if (status == 0 && peer.conversation != nullptr) {
    // Stopped by the user: the server hears that the links and the
    // conversation end, rather than posting on to a partner that is gone.
    for (size_t i = 2; i < arguments.words.size(); ++i) {
      peers.Unadvise(kPeer, arguments.words[i]);
    }
    peers.Disconnect(kPeer);
  }
  return status;
}

using ConnectedRun = int (*)(Peers& peers, Peer& peer, const CommandArguments& arguments,
                             CommandOutput& output);

// An operation on a conversation with SERVICE TOPIC, its first two words.
template <ConnectedRun Run>
int Connected(Peers& peers, const CommandArguments& arguments, CommandOutput& output) {
  const std::vector<std::string>& words = arguments.words;
  if (!peers.Connect(kPeer, {words[0], words[1]}, 0)) {
    return output.Failed("connect to " + ShowText(words[0]) + " " + ShowText(words[1]),
                         DdeErrorName(peers.Find(kPeer)->lastError));
  }
  return Run(peers, *peers.Find(kPeer), arguments, output);
}

int RunParsed(const CommandArguments& arguments, CommandOutput& output, std::ostream& out) {
  Transcript silent(out, TranscriptStyle::kSilent);
  Peers peers(silent);
  return arguments.command->operation->run(peers, arguments, output);
}

int RunOperation(const SubCommand& command, const std::vector<std::string>& args,
                 OutputStreams streams) {
  CommandArguments arguments;
  arguments.command = &command;
  const ParseOutcome outcome = ParseArguments(args, arguments);
  if (outcome.parsed == Parsed::kHelp) {
    streams.out << "usage:" << OperationsUsage();
    return 0;
  }
  CommandOutput output(streams, arguments.style);
  if (outcome.parsed == Parsed::kMistake) {
    output.Mistake(outcome.problem);
    output.End(false);
    return Usage(streams.err, outcome.problem);
  }
  const int status = RunParsed(arguments, output, streams.out);
  output.End(status == 0, Interrupted());
  return status;
}

int RunWatch(const SubCommand& command, const std::vector<std::string>& args,
             OutputStreams streams) {
  return ruzid::formhost::watch::RunWatchCommand(args, UsageLine(command), streams);
}

int RunRecord(const SubCommand& command, const std::vector<std::string>& args,
              OutputStreams streams) {
  return RunRecordCommand(args, UsageLine(command), streams);
}

constexpr DdeOperation kList = {
    0, 2, {"SERVICE", "TOPIC", nullptr, nullptr}, ExtraOptions::kNone, RunList};
constexpr DdeOperation kRequest = {3,
                                   kAnyNumber,
                                   {"SERVICE", "TOPIC", "ITEM", nullptr},
                                   ExtraOptions::kNone,
                                   Connected<RunRequest>};
constexpr DdeOperation kPoke = {
    4, 4, {"SERVICE", "TOPIC", "ITEM", "VALUE"}, ExtraOptions::kNone, Connected<RunPoke>};
constexpr DdeOperation kExecute = {
    3, 3, {"SERVICE", "TOPIC", "COMMAND", nullptr}, ExtraOptions::kNone, Connected<RunExecute>};
constexpr DdeOperation kAdvise = {3,
                                  kAnyNumber,
                                  {"SERVICE", "TOPIC", "ITEM", nullptr},
                                  ExtraOptions::kCountAndFor,
                                  Connected<RunAdvise>};

constexpr SubCommand kSubCommands[] = {
    {"list", "[SERVICE [TOPIC]]", RunOperation, &kList},
    {"request", "SERVICE TOPIC ITEM...", RunOperation, &kRequest},
    {"poke", "SERVICE TOPIC ITEM VALUE", RunOperation, &kPoke},
    {"execute", "SERVICE TOPIC COMMAND", RunOperation, &kExecute},
    {"advise", "SERVICE TOPIC ITEM... [--count N] [--for SECONDS]", RunOperation, &kAdvise},
    {"record", "AS TARGET [--topic T]... [--out FILE] [--count N] [--for SECONDS]", RunRecord,
     nullptr},
    {"watch",
     "[--service S]... [--for SECONDS] [--count N] [--bytes N] [--record FILE] [--ring SLOTS]",
     RunWatch, nullptr},
};

}  // namespace

std::string UsageLine(const SubCommand& command) {
  return std::string("formhost ") + command.name + " " + command.arguments + " [--json]\n";
}

std::string UsageLines(UsageOf which) {
  std::string lines;
  for (const SubCommand& command : kSubCommands) {
    if (which == UsageOf::kEvery || command.operation != nullptr) {
      lines += "       " + UsageLine(command);
    }
  }
  return lines;
}

const SubCommand* FindSubCommand(const std::string& word) {
  for (const SubCommand& command : kSubCommands) {
    if (word == command.name) {
      return &command;
    }
  }
  return nullptr;
}

const SubCommand* NearestSubCommand(const std::string& word) {
  constexpr size_t kFarthest = 2;
  const SubCommand* nearest = nullptr;
  size_t distance = kFarthest + 1;
  for (const SubCommand& command : kSubCommands) {
    const size_t d = EditDistance(word, command.name);
    if (d < distance) {
      nearest = &command;
      distance = d;
    }
  }
  return distance == 0 ? nullptr : nearest;
}

int RunSubCommand(const std::vector<std::string>& args, OutputStreams streams) {
  const SubCommand* command = args.empty() ? nullptr : FindSubCommand(args[0]);
  if (command == nullptr) {
    streams.err << "formhost: no such command\nusage:" << UsageLines(UsageOf::kEvery).substr(6);
    return 2;
  }
  return command->run(*command, args, streams);
}

}  // namespace ruzid::formhost
