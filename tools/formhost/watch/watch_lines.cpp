#include "tools/formhost/watch/watch_lines.h"

#include <algorithm>
#include <cstdio>

#include "tools/formhost/shared/transcript.h"

namespace ruzid::formhost::watch {

namespace {

using ::ruzid::formhost::JsonString;
using ::ruzid::formhost::ShowText;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string ReadableParty(const Party& party) {
  std::string text = Hex(party.window);
  if (party.process != 0) {
    text += " (" + (party.program.empty() ? std::string("?") : party.program) + ", process " +
            std::to_string(party.process) + ")";
  }
  return text;
}

std::string JsonParty(const std::string& side, const Party& party) {
  return "\"" + side + "Window\":" + std::to_string(party.window) + ",\"" + side +
         "Process\":" + std::to_string(party.process) + ",\"" + side +
         "Program\":" + JsonString(party.program);
}

// A name an initiate asked for: the wildcard when empty.
std::string AskedName(const std::string& name) {
  return name.empty() ? std::string("(any)") : ShowText(name);
}

std::string ReadableFlags(const ShownMessage& message) {
  std::string flags;
  const auto add = [&flags](bool set, const char* word) {
    if (set) {
      flags += std::string(" ") + word;
    }
  };
  if (message.type == MessageType::kAdvise) {
    flags += message.noData ? " warm" : " hot";
  }
  add(message.response, "response");
  add(message.release, "release");
  add(message.ackRequested, "ack-requested");
  return flags;
}

std::string JsonFlags(const ShownMessage& message) {
  std::string flags;
  const auto add = [&flags](bool set, const char* word) {
    if (set) {
      flags += std::string(flags.empty() ? "" : ",") + "\"" + word + "\"";
    }
  };
  if (message.type == MessageType::kAdvise) {
    add(message.noData, "warm");
    add(!message.noData, "hot");
  }
  add(message.response, "response");
  add(message.release, "release");
  add(message.ackRequested, "ackRequested");
  return "[" + flags + "]";
}

std::string ReadableAck(const ShownMessage& message) {
  std::string text = std::string(" ") + AckWord(message.ack);
  char status[16];
  std::snprintf(status, sizeof status, "0x%04X", message.status);
  if (message.ack != AckKind::kPositive) {
    text += std::string(" (status ") + status + ")";
  }
  if (message.answersKnown) {
    text += std::string(" to ") + MessageWord(message.answers);
    if (!message.answersItem.empty()) {
      text += " " + ShowText(message.answersItem);
    }
  }
  return text;
}

const char* EndWhy(EndReason reason) {
  switch (reason) {
    case EndReason::kTerminated:
      return "terminated";
    case EndReason::kClientGone:
      return "client gone";
    case EndReason::kServerGone:
      return "server gone";
  }
  return "";
}

std::string EndSentence(EndReason reason) {
  switch (reason) {
    case EndReason::kTerminated:
      return "terminated";
    case EndReason::kClientGone:
      return "partner gone: the client's window went away without a terminate";
    case EndReason::kServerGone:
      return "partner gone: the server's window went away without a terminate";
  }
  return "";
}

}  // namespace

std::string ShownValue(const std::string& bytes, uint32_t length, uint32_t limit) {
  if (bytes.size() <= limit && length <= bytes.size()) {
    return ShowText(bytes);
  }
  std::string shown = ShowText(bytes.substr(0, limit));
  const size_t close = shown.find_last_of('"');
  if (close != std::string::npos) {
    shown.insert(close, "...");
  }
  const uint32_t first = static_cast<uint32_t>(std::min<size_t>(bytes.size(), limit));
  return shown + " (" + std::to_string(length) + " bytes, the first " + std::to_string(first) +
         " shown)";
}

void WatchLines::Line(const std::string& text) {
  out_ << text << "\n";
  out_.flush();
}

void WatchLines::Conversation(const ShownConversation& c) {
  if (style_ == LineStyle::kJson) {
    std::string json = "{\"kind\":\"conversation\",\"time\":" + JsonString(clock_(c.tick)) +
                       ",\"conversation\":" + std::to_string(c.number) + "," +
                       JsonParty("client", c.client) + "," + JsonParty("server", c.server) +
                       ",\"known\":" + (c.known ? "true" : "false");
    if (c.known) {
      json += ",\"service\":" + JsonString(c.service) + ",\"topic\":" + JsonString(c.topic) +
              ",\"askedService\":" + JsonString(c.askedService) +
              ",\"askedTopic\":" + JsonString(c.askedTopic);
    }
    Line(json + "}");
    return;
  }
  std::string line = clock_(c.tick) + " conversation " + std::to_string(c.number) + ": client " +
                     ReadableParty(c.client) + ", server " + ReadableParty(c.server);
  if (!c.known) {
    line += ", already running: service and topic unknown";
  } else {
    line += ", service " + ShowText(c.service) + " topic " + ShowText(c.topic);
  }
  Line(line);
}

void WatchLines::Initiate(const ShownMessage& initiate) {
  ++shown_;
  std::string answers;
  for (const size_t number : initiate.answeredBy) {
    if (!answers.empty()) {
      answers += ',';
    }
    answers += std::to_string(number);
  }
  if (style_ == LineStyle::kJson) {
    Line("{\"kind\":\"message\",\"time\":" + JsonString(clock_(initiate.tick)) +
         ",\"conversation\":0,\"type\":\"initiate\"," + JsonParty("client", initiate.from) +
         ",\"service\":" + JsonString(initiate.item) + ",\"topic\":" + JsonString(initiate.topic) +
         ",\"answeredBy\":[" + answers + "]}");
    return;
  }
  const size_t count = initiate.answeredBy.size();
  Line(clock_(initiate.tick) + " initiate by " + ReadableParty(initiate.from) + ": service " +
       AskedName(initiate.item) + " topic " + AskedName(initiate.topic) + ", " +
       (count == 0 ? std::string("nobody answered")
                   : "answered by " + std::to_string(count) +
                         (count == 1 ? " window (conversation " : " windows (conversations ") +
                         answers + ")"));
}

void WatchLines::Message(const ShownConversation&, const ShownMessage& m) {
  ++shown_;
  const bool withFormat = !m.formatName.empty();
  if (style_ == LineStyle::kJson) {
    std::string json = "{\"kind\":\"message\",\"time\":" + JsonString(clock_(m.tick)) +
                       ",\"conversation\":" + std::to_string(m.conversation) +
                       ",\"type\":" + JsonString(MessageWord(m.type)) + ",\"from\":\"" +
                       (m.fromClient ? "client" : "server") + "\"," + JsonParty("from", m.from) +
                       "," + JsonParty("to", m.to) + ",\"item\":" + JsonString(m.item);
    if (withFormat) {
      json += ",\"format\":" + JsonString(m.formatName) +
              ",\"formatNumber\":" + std::to_string(m.format);
    }
    json += ",\"flags\":" + JsonFlags(m);
    if (m.type == MessageType::kAck) {
      json += ",\"ack\":" + JsonString(AckWord(m.ack)) + ",\"status\":" + std::to_string(m.status);
      if (m.answersKnown) {
        json += ",\"answers\":" + JsonString(MessageWord(m.answers));
      }
    }
    json += ",\"length\":" + std::to_string(m.length);
    if (m.hasValue) {
      json += ",\"value\":" + JsonString(m.value) + ",\"cut\":" + (m.cut ? "true" : "false");
    }
    Line(json + "}");
    return;
  }
  std::string line = clock_(m.tick) + " [" + std::to_string(m.conversation) + "] " +
                     (m.fromClient ? "client " : "server ") + MessageWord(m.type);
  if (!m.item.empty() && m.type != MessageType::kAck) {
    line += " " + ShowText(m.item);
  }
  if (withFormat) {
    line += " " + m.formatName;
  }
  line += ReadableFlags(m);
  if (m.type == MessageType::kAck) {
    line += ReadableAck(m);
  }
  if (m.hasValue) {
    line += " " + std::to_string(m.length) + (m.length == 1 ? " byte " : " bytes ") +
            ShownValue(m.value, m.length, shownBytes_);
  }
  Line(line);
}

void WatchLines::Ended(const ShownConversation& c, const ShownEnd& end) {
  if (style_ == LineStyle::kJson) {
    Line("{\"kind\":\"ended\",\"time\":" + JsonString(clock_(end.tick)) + ",\"conversation\":" +
         std::to_string(end.conversation) + "," + JsonParty("client", c.client) + "," +
         JsonParty("server", c.server) + ",\"why\":" + JsonString(EndWhy(end.reason)) + "}");
    return;
  }
  Line(clock_(end.tick) + " conversation " + std::to_string(end.conversation) +
       " ended: " + EndSentence(end.reason));
}

void WatchLines::Service(const ShownService& s) {
  if (style_ == LineStyle::kJson) {
    Line("{\"kind\":\"service\",\"time\":" + JsonString(clock_(s.tick)) +
         ",\"service\":" + JsonString(s.service) + ",\"instance\":" + JsonString(s.instance) +
         ",\"registered\":" + (s.registered ? "true" : "false") + "}");
    return;
  }
  Line(clock_(s.tick) + " service " + ShowText(s.service) +
       (s.registered ? " registered" : " unregistered") +
       (s.instance.empty() ? "" : " (instance " + ShowText(s.instance) + ")"));
}

void WatchLines::Lost(uint32_t tick, uint64_t count, uint64_t total) {
  if (style_ == LineStyle::kJson) {
    Line("{\"kind\":\"lost\",\"time\":" + JsonString(clock_(tick)) +
         ",\"count\":" + std::to_string(count) + ",\"total\":" + std::to_string(total) + "}");
    return;
  }
  Line(clock_(tick) + " " + std::to_string(count) + (count == 1 ? " message" : " messages") +
       " not seen (the watch's ring was full)");
}

void WatchLines::End(bool interrupted, uint64_t lost) {
  if (style_ == LineStyle::kJson) {
    Line(std::string("{\"kind\":\"end\",\"interrupted\":") + (interrupted ? "true" : "false") +
         ",\"messages\":" + std::to_string(shown_) + ",\"lost\":" + std::to_string(lost) + "}");
    return;
  }
  Line("end of watch: " + std::to_string(shown_) + " messages shown, " + std::to_string(lost) +
       " not seen" + (interrupted ? " (interrupted)" : ""));
}

}  // namespace ruzid::formhost::watch
