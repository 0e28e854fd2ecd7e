#include "command_line.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "clock.h"
#include "peers.h"
#include "script.h"
#include "transcript.h"
#include "words.h"

namespace formhost {
namespace {

constexpr char kPeer[] = "formhost";

int Usage(std::ostream& err, const std::string& problem) {
  err << "formhost: " << problem << "\n"
      << "usage: formhost list [SERVICE [TOPIC]]\n"
         "       formhost request SERVICE TOPIC ITEM...\n"
         "       formhost poke SERVICE TOPIC ITEM VALUE\n"
         "       formhost execute SERVICE TOPIC COMMAND\n"
         "       formhost advise SERVICE TOPIC ITEM... [--count N] [--for SECONDS]\n";
  return 2;
}

int Failed(std::ostream& err, const std::string& what, UINT error) {
  err << "formhost: " << what << ": " << DdeErrorName(error) << "\n";
  return 1;
}

std::string ClockTime() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms));
  return text;
}

bool WholeNumber(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 9) {
    return false;
  }
  value = std::stoull(text);
  return true;
}

}  // namespace

bool IsDdeCommand(const std::string& word) {
  return word == "list" || word == "request" || word == "poke" || word == "execute" ||
         word == "advise";
}

int RunDdeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string& verb = args[0];
  std::vector<std::string> words;
  uint64_t count = 0;
  uint64_t seconds = 0;
  bool hasCount = false;
  bool hasSeconds = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (verb == "advise" && (args[i] == "--count" || args[i] == "--for")) {
      if (i + 1 >= args.size()) {
        return Usage(err, args[i] + " needs a number");
      }
      uint64_t& value = args[i] == "--count" ? count : seconds;
      (args[i] == "--count" ? hasCount : hasSeconds) = true;
      if (!WholeNumber(args[i + 1], value)) {
        return Usage(err, args[i] + " needs a whole number, found \"" + args[i + 1] + "\"");
      }
      ++i;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      return Usage(err, "unknown option " + args[i] + " for " + verb);
    } else {
      words.push_back(args[i]);
    }
  }
  const size_t least = verb == "list" ? 0 : verb == "execute" ? 3 : verb == "poke" ? 4 : 3;
  const size_t most = verb == "list" ? 2 : verb == "execute" ? 3 : verb == "poke" ? 4 : 1000;
  if (words.size() < least || words.size() > most ||
      ((verb == "request" || verb == "advise") && words.size() < 3)) {
    return Usage(err, verb + " takes other arguments");
  }

  Transcript silent(out, TranscriptStyle::kSilent);
  Peers peers(silent);
  if (verb == "list") {
    const std::string service = words.size() > 0 ? words[0] : "";
    const std::string topic = words.size() > 1 ? words[1] : "";
    peers.List(kPeer, service, topic);
    const Peer* peer = peers.Find(kPeer);
    const std::string listing = peer->receipts.back().value;
    out << listing;
    if (!service.empty() && !topic.empty() && listing.empty()) {
      return Failed(err, service + " " + topic, DMLERR_NO_CONV_ESTABLISHED);
    }
    return 0;
  }
  if (!peers.Connect(kPeer, words[0], words[1], 0)) {
    return Failed(err, words[0] + " " + words[1], peers.Find(kPeer)->lastError);
  }
  Peer* peer = peers.Find(kPeer);
  if (verb == "request") {
    for (size_t i = 2; i < words.size(); ++i) {
      if (!peers.Request(kPeer, words[i])) {
        return Failed(err, "request " + words[i], peer->lastError);
      }
      out << words[i] << "=" << peer->receipts.back().value << "\n";
    }
    return 0;
  }
  if (verb == "poke" || verb == "execute") {
    const bool done =
        verb == "poke" ? peers.Poke(kPeer, words[2], words[3]) : peers.Execute(kPeer, words[2]);
    if (!done) {
      return Failed(err, verb, peer->lastError);
    }
    out << "ok\n";
    return 0;
  }
  for (size_t i = 2; i < words.size(); ++i) {
    if (!peers.Advise(kPeer, words[i], false)) {
      return Failed(err, "advise " + words[i], peer->lastError);
    }
  }
  const uint64_t deadline = NowMs() + seconds * 1000;
  size_t seen = peer->receipts.size();
  uint64_t updates = 0;
  while ((!hasCount || updates < count) && (!hasSeconds || NowMs() < deadline)) {
    ddeml_pump();
    for (; seen < peer->receipts.size(); ++seen) {
      const PeerReceipt& receipt = peer->receipts[seen];
      if (receipt.how != "advise") {
        continue;
      }
      out << ClockTime() << " " << receipt.item << "=" << receipt.value << "\n";
      out.flush();
      if (++updates == count && hasCount) {
        break;
      }
    }
    if (!peer->conversation) {
      err << "formhost: the server ended the conversation\n";
      return 1;
    }
    SleepMs(10);
  }
  return 0;
}

}  // namespace formhost
