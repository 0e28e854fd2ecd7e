#include "tools/formhost/watch/watch_script.h"

#include <algorithm>

#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost::watch {

namespace {

constexpr size_t kMostPeers = 8;  // what one script may name
constexpr uint16_t kText = 1;     // CF_TEXT

std::string Quoted(const std::string& bytes) {
  std::string quoted(1, '"');
  quoted += ::ruzid::formhost::EscapeText(bytes, ::ruzid::formhost::Escaping::kScriptText);
  quoted += '"';
  return quoted;
}

// What a peer keeps of a value: text ends at its zero byte.
std::string Kept(const ShownMessage& message) {
  if (message.format != kText && message.type != MessageType::kExecute) {
    return message.value;
  }
  return message.value.substr(0, message.value.find('\0'));
}

std::string FormatOption(const ShownMessage& message) {
  if (message.format == kText || message.format == 0) {
    return "";
  }
  // A registered format by its name (the replaying program registers it
  // again); the standard ones by number, as the script language takes them.
  const bool registered =
      message.format >= 0xC000 && message.formatName != std::to_string(message.format);
  return " format " + (registered ? Quoted(message.formatName) : std::to_string(message.format));
}

}  // namespace

void WatchScript::Step(uint32_t tick, const std::string& what,
                       const std::vector<std::string>& lines) {
  steps_ += "\n# " + clock_(tick) + " " + what + "\n";
  for (const std::string& line : lines) {
    steps_ += line + "\n";
  }
}

void WatchScript::Conversation(const ShownConversation& conversation) {
  if (!conversation.known) {
    unknown_.push_back(conversation.number);
    return;
  }
  const size_t index = peers_.size();
  Peer peer;
  // Appended piece by piece: GCC 12 reports a false -Wrestrict at -O2 for
  // "literal" + std::string.
  peer.name = "c";
  peer.name += std::to_string(index + 1);
  peer.conversation = conversation;
  peers_.push_back(peer);
  peerOf_[conversation.number] = index;
  const std::string service =
      conversation.service.empty() ? conversation.askedService : conversation.service;
  const std::string topic =
      conversation.topic.empty() ? conversation.askedTopic : conversation.topic;
  Step(conversation.tick, "connect",
       {"peer " + peer.name + " connect " + Quoted(service) + " " + Quoted(topic),
        "expect peer " + peer.name + " ok"});
}

std::string WatchScript::Expected(Peer& peer, const std::string& item, const ShownMessage& data) {
  const size_t n = ++received_[{peerOf_[peer.conversation.number], ::ruzid::formhost::Lower(item)}];
  if (data.cut) {
    return "# the value (" + std::to_string(data.length) +
           " bytes) is longer than the watch saw of it: not expected";
  }
  return "expect peer " + peer.name + " item " + Quoted(item) + " number " + std::to_string(n) +
         " value " + Quoted(Kept(data));
}

void WatchScript::Answered(Peer& peer, const ShownMessage& answer) {
  auto& waiting = waiting_[peerOf_[peer.conversation.number]];
  const bool isData = answer.type == MessageType::kData;
  const MessageType type = isData ? MessageType::kRequest : answer.answers;
  const std::string item = ::ruzid::formhost::Lower(answer.item);
  const auto found = std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& w) {
    return w.type == type && (type == MessageType::kExecute || w.item == item);
  });
  if (found == waiting.end()) {
    return;
  }
  const bool ok = isData || answer.ack == AckKind::kPositive;
  std::vector<std::string> lines = {found->line,
                                    "expect peer " + peer.name + (ok ? " ok" : " failed")};
  if (isData) {
    lines.push_back(Expected(peer, answer.item, answer));
  }
  Step(answer.tick, MessageWord(type), lines);
  waiting.erase(found);
}

void WatchScript::Message(const ShownConversation& conversation, const ShownMessage& message) {
  const auto known = peerOf_.find(conversation.number);
  if (known == peerOf_.end()) {
    return;
  }
  Peer& peer = peers_[known->second];
  const std::string says = "peer " + peer.name + " ";
  const std::string item = ::ruzid::formhost::Lower(message.item);
  auto& waiting = waiting_[known->second];
  if (message.fromClient) {
    switch (message.type) {
      case MessageType::kRequest:
        waiting.push_back(
            {message.type, item, says + "request " + Quoted(message.item) + FormatOption(message)});
        break;
      case MessageType::kPoke:
        waiting.push_back({message.type, item,
                           says + "poke " + Quoted(message.item) + " " + Quoted(Kept(message)) +
                               FormatOption(message)});
        break;
      case MessageType::kExecute:
        waiting.push_back({message.type, item, says + "execute " + Quoted(Kept(message))});
        break;
      case MessageType::kAdvise:
        waiting.push_back({message.type, item,
                           says + "advise " + Quoted(message.item) +
                               (message.noData ? " nodata" : "") + FormatOption(message)});
        break;
      case MessageType::kUnadvise:
        waiting.push_back({message.type, item,
                           says + "unadvise " + Quoted(message.item) + FormatOption(message)});
        break;
      case MessageType::kTerminate:
        // After the server's terminate, the client's is only the reply.
        if (!peer.serverEnded) {
          Step(message.tick, "disconnect", {says + "disconnect"});
        }
        peer.clientEnded = true;
        break;
      default:
        break;
    }
    return;
  }
  const bool answers = (message.type == MessageType::kData && message.response) ||
                       (message.type == MessageType::kAck && message.answersKnown);
  if (answers) {
    Answered(peer, message);
  } else if (message.type == MessageType::kData && message.hasValue) {
    Step(message.tick, "advise data",
         {"wait peer " + peer.name + " item " + Quoted(message.item) + " timeout 5s",
          Expected(peer, message.item, message)});
  } else if (message.type == MessageType::kTerminate) {
    if (!peer.clientEnded) {
      Step(message.tick, "ended", {"pump", "expect peer " + peer.name + " ended"});
    }
    peer.serverEnded = true;
  }
}

void WatchScript::Lost(uint32_t, uint64_t count, uint64_t) {
  lost_ += count;
}

std::string WatchScript::Script() const {
  std::string out =
      "# Watched by formhost watch: the client's side of each conversation with a watched\n"
      "# service, and what the service answered.\n"
      "# Replay it with formhost FILE while the services run; it fails at the first answer\n"
      "# that differs.\n";
  for (const Peer& peer : peers_) {
    const ShownConversation& c = peer.conversation;
    out += "# peer " + peer.name + ": conversation " + std::to_string(c.number) + ", service " +
           Quoted(c.service) + " topic " + Quoted(c.topic) + ", client " +
           (c.client.program.empty() ? std::string("?") : c.client.program) + "\n";
  }
  for (const size_t number : unknown_) {
    out += "# conversation " + std::to_string(number) +
           " was already running when the watch started: its service is not known, so it is "
           "left out\n";
  }
  if (peers_.size() > kMostPeers) {
    out +=
        "# more than 8 conversations: a script has at most 8 peers, so this one does not run "
        "as it is\n";
  }
  if (lost_ > 0) {
    out += "# " + std::to_string(lost_) +
           " messages were not seen while watching: steps may be missing\n";
  }
  out += steps_;
  for (const auto& [index, waiting] : waiting_) {
    for (const Waiting& step : waiting) {
      out += "\n# no answer was seen to this step, so it is left out:\n# " + step.line + "\n";
    }
  }
  return out;
}

}  // namespace ruzid::formhost::watch
