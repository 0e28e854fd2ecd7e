#include "tools/formhost/watch/watch_decoder.h"

#include <algorithm>
#include <cctype>

namespace ruzid::formhost::watch {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::pair<uint32_t, uint32_t> PairOf(uint32_t a, uint32_t b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

std::string Name(const char (&name)[kAtomNameBytes]) {
  size_t length = 0;
  while (length < kAtomNameBytes && name[length] != '\0') {
    ++length;
  }
  return std::string(name, length);
}

std::optional<MessageType> TypeOf(uint32_t message) {
  switch (static_cast<DdeMessage>(message)) {
    case DdeMessage::kInitiate:
      return MessageType::kInitiate;
    case DdeMessage::kTerminate:
      return MessageType::kTerminate;
    case DdeMessage::kAdvise:
      return MessageType::kAdvise;
    case DdeMessage::kUnadvise:
      return MessageType::kUnadvise;
    case DdeMessage::kAck:
      return MessageType::kAck;
    case DdeMessage::kData:
      return MessageType::kData;
    case DdeMessage::kRequest:
      return MessageType::kRequest;
    case DdeMessage::kPoke:
      return MessageType::kPoke;
    case DdeMessage::kExecute:
      return MessageType::kExecute;
  }
  return std::nullopt;
}

// What the client of a conversation sends; data comes from the server.
bool ClientSends(MessageType type) {
  return type == MessageType::kRequest || type == MessageType::kAdvise ||
         type == MessageType::kUnadvise || type == MessageType::kPoke ||
         type == MessageType::kExecute;
}

}  // namespace

const char* MessageWord(MessageType type) {
  switch (type) {
    case MessageType::kInitiate:
      return "initiate";
    case MessageType::kAck:
      return "ack";
    case MessageType::kData:
      return "data";
    case MessageType::kPoke:
      return "poke";
    case MessageType::kExecute:
      return "execute";
    case MessageType::kAdvise:
      return "advise";
    case MessageType::kUnadvise:
      return "unadvise";
    case MessageType::kRequest:
      return "request";
    case MessageType::kTerminate:
      return "terminate";
  }
  return "";
}

const char* AckWord(AckKind kind) {
  switch (kind) {
    case AckKind::kPositive:
      return "positive";
    case AckKind::kNegative:
      return "negative";
    case AckKind::kBusy:
      return "busy";
  }
  return "";
}

std::string StandardFormatName(uint16_t format) {
  static constexpr const char* kNames[] = {
      "",        "CF_TEXT",        "CF_BITMAP",      "CF_METAFILEPICT", "CF_SYLK",    "CF_DIF",
      "CF_TIFF", "CF_OEMTEXT",     "CF_DIB",         "CF_PALETTE",      "CF_PENDATA", "CF_RIFF",
      "CF_WAVE", "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP",        "CF_LOCALE",  "CF_DIBV5"};
  return format < std::size(kNames) ? kNames[format] : "";
}

Decoder::Decoder(const Desktop& desktop, WatchListener& listener, std::vector<std::string> services)
    : desktop_(desktop), listener_(listener) {
  for (std::string& service : services) {
    services_.push_back(Lower(std::move(service)));
  }
}

bool Decoder::Watched(const std::string& service) const {
  return services_.empty() ||
         std::find(services_.begin(), services_.end(), Lower(service)) != services_.end();
}

std::string Decoder::FormatName(uint16_t format) const {
  std::string name = StandardFormatName(format);
  if (name.empty() && format >= 0xC000) {
    name = desktop_.RegisteredFormatName(format);
  }
  return name.empty() ? std::to_string(format) : name;
}

Party Decoder::PartyOf(SeenWindow seen) const {
  Party party;
  party.window = seen.window;
  party.process = seen.process;
  const uint32_t window = seen.window;
  if (party.process == 0) {
    const auto known = processOf_.find(window);
    party.process = known != processOf_.end() ? known->second : desktop_.ProcessOfWindow(window);
  }
  if (party.process != 0) {
    party.program = desktop_.ProgramOf(party.process);
  }
  return party;
}

void Decoder::Take(const WatchRecord& record) {
  const std::optional<MessageType> type = TypeOf(record.message);
  if (!type || record.receiver == record.sender) {
    return;  // a program's own window: DDEML ignores its own initiates
  }
  processOf_[record.receiver] = record.process;
  if (*type == MessageType::kInitiate) {
    TakeInitiate(record);
  } else if (*type == MessageType::kAck && static_cast<Arrival>(record.arrival) == Arrival::kSent) {
    TakeInitiateAnswer(record);
  } else {
    Flush(record.sender);
    Flush(record.receiver);
    TakeMessage(record);
  }
  SettleBroadcasts(record.tick);
}

void Decoder::TakeInitiate(const WatchRecord& record) {
  const std::string service = Name(record.name1);
  const std::string topic = Name(record.name2);
  auto found = broadcasts_.find(record.sender);
  if (found != broadcasts_.end()) {
    Broadcast& broadcast = found->second;
    const bool sameNames = broadcast.initiate.item == service && broadcast.initiate.topic == topic;
    const bool reachedAgain = std::find(broadcast.reached.begin(), broadcast.reached.end(),
                                        record.receiver) != broadcast.reached.end();
    if (sameNames && !reachedAgain) {
      broadcast.reached.push_back(record.receiver);
      broadcast.lastProcess = record.process;
      broadcast.lastTick = record.tick;
      return;
    }
    Flush(record.sender);
  }
  Broadcast broadcast;
  broadcast.initiate.tick = record.tick;
  broadcast.initiate.type = MessageType::kInitiate;
  broadcast.initiate.from = PartyOf({record.sender, 0});
  broadcast.initiate.item = service;
  broadcast.initiate.topic = topic;
  broadcast.reached.push_back(record.receiver);
  broadcast.lastProcess = record.process;
  broadcast.lastTick = record.tick;
  broadcasts_[record.sender] = std::move(broadcast);
}

void Decoder::TakeInitiateAnswer(const WatchRecord& record) {
  ShownConversation shown;
  shown.tick = record.tick;
  shown.client = PartyOf({record.receiver, record.process});
  shown.service = Name(record.name1);
  shown.topic = Name(record.name2);
  auto found = broadcasts_.find(record.receiver);
  if (found == broadcasts_.end()) {
    // The initiate itself was not seen (lost, or sent before the watch).
    shown.server = PartyOf({record.sender, 0});
    shown.askedService = shown.service;
    shown.askedTopic = shown.topic;
    Open(std::move(shown));
    return;
  }
  Broadcast& broadcast = found->second;
  shown.server = PartyOf({record.sender, broadcast.lastProcess});
  shown.askedService = broadcast.initiate.item;
  shown.askedTopic = broadcast.initiate.topic;
  broadcast.lastTick = record.tick;
  // Shown with its initiate, when the broadcast is over.
  Tracked tracked;
  tracked.shown = std::move(shown);
  tracked.shown.number = conversations_.size() + 1;
  tracked.visible = Watched(tracked.shown.service);
  byWindows_[PairOf(tracked.shown.client.window, tracked.shown.server.window)] =
      conversations_.size();
  broadcast.opened.push_back(conversations_.size());
  conversations_.push_back(std::move(tracked));
}

size_t Decoder::Open(ShownConversation shown) {
  Tracked tracked;
  tracked.shown = std::move(shown);
  tracked.shown.number = conversations_.size() + 1;
  tracked.visible = tracked.shown.known ? Watched(tracked.shown.service) : services_.empty();
  const size_t index = conversations_.size();
  byWindows_[PairOf(tracked.shown.client.window, tracked.shown.server.window)] = index;
  conversations_.push_back(std::move(tracked));
  if (conversations_[index].visible) {
    listener_.Conversation(conversations_[index].shown);
  }
  return index;
}

void Decoder::Flush(uint32_t client) {
  auto found = broadcasts_.find(client);
  if (found == broadcasts_.end()) {
    return;
  }
  Broadcast broadcast = std::move(found->second);
  broadcasts_.erase(found);
  bool visible = Watched(broadcast.initiate.item) && !broadcast.initiate.item.empty();
  for (const size_t index : broadcast.opened) {
    broadcast.initiate.answeredBy.push_back(conversations_[index].shown.number);
    visible = visible || conversations_[index].visible;
  }
  if (visible || services_.empty()) {
    listener_.Initiate(broadcast.initiate);
  }
  for (const size_t index : broadcast.opened) {
    if (conversations_[index].visible) {
      listener_.Conversation(conversations_[index].shown);
    }
  }
}

size_t Decoder::FindOrGuess(const WatchRecord& record, MessageType type) {
  const auto found = byWindows_.find(PairOf(record.sender, record.receiver));
  if (found != byWindows_.end()) {
    return found->second;
  }
  // Already running when the watch started (or its initiate was lost): the
  // client is whoever sends what clients send; data and acknowledgements
  // mostly go to the client.
  ShownConversation shown;
  shown.tick = record.tick;
  shown.known = false;
  const bool senderIsClient = ClientSends(type);
  const uint32_t clientWindow = senderIsClient ? record.sender : record.receiver;
  const uint32_t serverWindow = senderIsClient ? record.receiver : record.sender;
  shown.client = PartyOf({clientWindow, senderIsClient ? 0 : record.process});
  shown.server = PartyOf({serverWindow, senderIsClient ? record.process : 0});
  return Open(std::move(shown));
}

void Decoder::TakeMessage(const WatchRecord& record) {
  const MessageType type = *TypeOf(record.message);
  const size_t index = FindOrGuess(record, type);
  Tracked& conversation = conversations_[index];
  ShownMessage message;
  message.tick = record.tick;
  message.conversation = conversation.shown.number;
  message.type = type;
  message.fromClient = record.sender == conversation.shown.client.window;
  message.from = message.fromClient ? conversation.shown.client : conversation.shown.server;
  message.to = message.fromClient ? conversation.shown.server : conversation.shown.client;
  Describe(record, conversation, message);
  if (conversation.visible) {
    listener_.Message(conversation.shown, message);
  }
  if (type == MessageType::kTerminate) {
    (message.fromClient ? conversation.clientTerminated : conversation.serverTerminated) = true;
    if (conversation.clientTerminated && conversation.serverTerminated) {
      End(conversation, record.tick, EndReason::kTerminated);
    }
  }
}

void Decoder::Describe(const WatchRecord& record, Tracked& conversation, ShownMessage& message) {
  message.item = Name(record.name1);
  const MessageType type = message.type;
  if (type == MessageType::kData || type == MessageType::kPoke || type == MessageType::kAdvise ||
      type == MessageType::kRequest || type == MessageType::kUnadvise) {
    message.format = record.format;
    message.formatName = FormatName(record.format);
  }
  if (type == MessageType::kData) {
    message.response = (record.flags & kDataResponse) != 0;
    message.release = (record.flags & kDataRelease) != 0;
    message.ackRequested = (record.flags & kDataAckRequested) != 0;
  } else if (type == MessageType::kPoke) {
    message.release = (record.flags & kDataRelease) != 0;
  } else if (type == MessageType::kAdvise) {
    message.noData = (record.flags & kAdviseNoData) != 0;
    message.ackRequested = (record.flags & kAdviseAckRequested) != 0;
  }
  // Data with no value is the notice of a warm link.
  if ((type == MessageType::kData && record.low != 0) || type == MessageType::kPoke ||
      type == MessageType::kExecute) {
    message.hasValue = true;
    message.length = record.valueLength;
    const uint32_t copied = std::min(record.copied, kValueBytes);
    message.value.assign(reinterpret_cast<const char*>(record.value), copied);
    message.cut = record.valueLength > copied;
  }
  if (type == MessageType::kAck) {
    message.status = record.flags;
    message.ack = (record.flags & kAckPositive) != 0 ? AckKind::kPositive
                  : (record.flags & kAckBusy) != 0   ? AckKind::kBusy
                                                     : AckKind::kNegative;
    MatchAck(conversation, message);
  } else if (type == MessageType::kData && message.response) {
    // The answer of a request.
    auto& pending = conversation.unanswered;
    const std::string item = Lower(message.item);
    const auto request = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
      return p.type == MessageType::kRequest && p.fromClient && p.item == item;
    });
    if (request != pending.end()) {
      pending.erase(request);
    }
  }
  if ((ClientSends(type) && message.fromClient) ||
      (type == MessageType::kData && message.ackRequested)) {
    conversation.unanswered.push_back({type, message.fromClient, Lower(message.item)});
  }
}

void Decoder::MatchAck(Tracked& conversation, ShownMessage& message) {
  auto& pending = conversation.unanswered;
  const std::string item = Lower(message.item);
  const auto answered = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
    if (p.fromClient == message.fromClient) {
      return false;
    }
    return item.empty() ? p.type == MessageType::kExecute
                        : p.type != MessageType::kExecute && p.item == item;
  });
  if (answered == pending.end()) {
    return;
  }
  message.answersKnown = true;
  message.answers = answered->type;
  message.answersItem = message.item;
  pending.erase(answered);
}

void Decoder::End(Tracked& conversation, uint32_t tick, EndReason reason) {
  if (conversation.ended) {
    return;
  }
  conversation.ended = true;
  byWindows_.erase(PairOf(conversation.shown.client.window, conversation.shown.server.window));
  if (conversation.visible) {
    listener_.Ended(conversation.shown, ShownEnd{tick, conversation.shown.number, reason});
  }
}

void Decoder::Lost(uint32_t tick, uint64_t count) {
  if (count == 0) {
    return;
  }
  lost_ += count;
  listener_.Lost(tick, count, lost_);
}

void Decoder::Service(const ShownService& service) {
  if (Watched(service.service)) {
    listener_.Service(service);
  }
}

void Decoder::SettleBroadcasts(uint32_t tick) {
  std::vector<uint32_t> settled;
  for (const auto& [client, broadcast] : broadcasts_) {
    if (tick - broadcast.lastTick >= kInitiateSettleMs) {
      settled.push_back(client);
    }
  }
  for (const uint32_t client : settled) {
    Flush(client);
  }
}

void Decoder::Poll(uint32_t tick) {
  SettleBroadcasts(tick);
  std::vector<std::pair<size_t, EndReason>> gone;
  for (const auto& [windows, index] : byWindows_) {
    const Tracked& conversation = conversations_[index];
    if (!desktop_.WindowExists(conversation.shown.client.window)) {
      gone.emplace_back(index, conversation.serverTerminated || conversation.clientTerminated
                                   ? EndReason::kTerminated
                                   : EndReason::kClientGone);
    } else if (!desktop_.WindowExists(conversation.shown.server.window)) {
      gone.emplace_back(index, conversation.serverTerminated || conversation.clientTerminated
                                   ? EndReason::kTerminated
                                   : EndReason::kServerGone);
    }
  }
  for (const auto& [index, reason] : gone) {
    End(conversations_[index], tick, reason);
  }
}

void Decoder::Finish(uint32_t tick) {
  std::vector<uint32_t> clients;
  for (const auto& entry : broadcasts_) {
    clients.push_back(entry.first);
  }
  for (const uint32_t client : clients) {
    Flush(client);
  }
  Poll(tick);
}

}  // namespace ruzid::formhost::watch
