#include "tools/formhost/shared/peers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ddesub/advise_posts.h"
#include "ddesub/trailing_ack.h"
#include "tools/ddepeer/client_transaction.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/ddepeer/string_handle.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

namespace ddepeer = ruzid::ddepeer;

}  // namespace

Peers::Peers(Transcript& transcript) : transcript_(transcript) {}

Peers::~Peers() {
  // Each instance ends while every peer is there to hear of its
  // conversations ending.
  for (auto& peer : peers_) {
    if (peer->dde != nullptr) {
      peer->dde->Stop();
    }
  }
}

Peer* Peers::Find(const std::string& name) {
  for (auto& peer : peers_) {
    if (peer->name == name) {
      return peer.get();
    }
  }
  return nullptr;
}

void Peers::Show(const Peer& peer, const std::string& title, std::vector<Field> fields) {
  transcript_.Write(Record{"peer", 0, peer.name + " " + title, std::move(fields)});
}

void Peers::Show(const Peer& peer, UINT type, std::vector<Field> fields, int posted) {
  const std::string title = TransactionName(type);
  std::vector<Field> json = {TextField("peer", peer.name), TextField("transaction", title)};
  for (const Field& field : fields) {
    Field named = field;
    if (named.key == "->") {
      named.key = "answer";
    } else if (named.key.empty()) {
      named.key = "value";
    }
    json.push_back(named);
  }
  // A transaction held while the conversation stalled, run by Resume.
  if (runningHeld_ && (type == XTYP_REQUEST || type == XTYP_ADVREQ || type == XTYP_POKE ||
                       type == XTYP_EXECUTE || type == XTYP_ADVSTART)) {
    fields.push_back(WordsField("", "(held while stalled, run now)"));
    json.push_back(BoolField("heldRun", true));
  }
  Record record{"peer", 0, peer.name + " " + title, std::move(fields), Record::Show::kBoth, json};
  record.postedAt = posted;
  transcript_.Write(record);
}

void Peers::Outcome(const std::string& title, std::vector<Field> fields) {
  transcript_.Write(Record{"result", 0, title, std::move(fields)});
}

void Peers::NotePosting(UINT type, const std::string& name, int line) {
  postings_[{type, Lower(name)}] = line;
  if (type == XTYP_REGISTER) {
    Hear(name);
  }
}

void Peers::Hear(const std::string& service) {
  for (const std::string& known : heardServices_) {
    if (Lower(known) == Lower(service)) {
      return;
    }
  }
  heardServices_.push_back(service);
}

// The line that posted a notice delivered now, or 0 when it is this line's own.
int Peers::PostedAt(UINT type, const std::string& name) const {
  int line = 0;
  for (const std::string& key : {Lower(name), std::string()}) {
    auto found = postings_.find({type, key});
    if (found != postings_.end()) {
      line = std::max(line, found->second);
    }
  }
  return line == transcript_.CurrentLine() ? 0 : line;
}

Peer& Peers::Add(const std::string& name) {
  auto made = std::make_unique<Peer>();
  made->name = name;
  Peer* peer = made.get();
  if (peers_.size() < kMaxPeers) {
    peer->dde = std::make_unique<ddepeer::DdeInstance>(
        [this, peer](const DdeCall& call) { return Callback(*peer, call); });
  }
  peers_.push_back(std::move(made));
  return *peer;
}

Peer& Peers::Start(const std::string& name) {
  Peer* peer = Find(name);
  if (peer == nullptr) {
    peer = &Add(name);
  }
  if (peer->dde != nullptr && !peer->dde->IsStarted()) {
    const UINT result = peer->dde->Start(APPCLASS_STANDARD);
    if (result != DMLERR_NO_ERROR) {
      Show(*peer, "DdeInitializeA failed", {WordsField("", DdeErrorName(result))});
    }
  }
  return *peer;
}

std::string Peers::QueryName(const Peer& peer, HSZ hsz) const {
  return ddepeer::NameText(peer.Instance(), hsz);
}

std::string Peers::ReadData(HDDEDATA data, UINT format) {
  return ddepeer::ShownText(ddepeer::Bytes(data), format);
}

bool Peers::Serve(const std::string& name, const ServiceTopic& names) {
  const std::string& service = names.service;
  const std::string& topic = names.topic;
  Peer& peer = Start(name);
  ReleaseServedNames(peer);
  peer.service = service;
  peer.topic = topic;
  peer.hszService = DdeCreateStringHandleA(peer.Instance(), service.c_str(), CP_WINANSI);
  peer.hszTopic = DdeCreateStringHandleA(peer.Instance(), topic.c_str(), CP_WINANSI);
  peer.hszSystem = DdeCreateStringHandleA(peer.Instance(), "System", CP_WINANSI);
  HDDEDATA done = DdeNameService(peer.Instance(), peer.hszService, nullptr, DNS_REGISTER);
  peer.serving = done != nullptr;
  peer.lastOk = peer.serving;
  Outcome(peer.lastOk ? "service registered" : "DdeNameService failed", {});
  return peer.lastOk;
}

void Peers::ReleaseServedNames(Peer& peer) {
  for (HSZ* hsz : {&peer.hszService, &peer.hszTopic, &peer.hszSystem}) {
    if (*hsz != nullptr) {
      DdeFreeStringHandle(peer.Instance(), *hsz);
    }
    *hsz = nullptr;
  }
}

bool Peers::SetValue(const std::string& name, const ServedValue& value) {
  Peer& peer = Start(name);
  peer.values[Lower(value.item)] = value.text;
  peer.valueFormats[Lower(value.item)] = value.format;
  bool posted = false;
  if (peer.serving) {
    const ddepeer::StringHandle topic(peer.Instance(), peer.topic);
    const ddepeer::StringHandle item(peer.Instance(), value.item);
    posted = ruzid::ddesub::PostAdviseToLinks(peer.Instance(), topic.Get(), item.Get()) != 0;
  }
  peer.lastOk = true;
  Outcome(posted ? "value set, advise links told (DdePostAdvise)" : "value set", {});
  return true;
}

void Peers::SetFormat(const std::string& name, UINT format) {
  Start(name).format = format;
}

void Peers::Refuse(const std::string& name, Refusal what) {
  Peer& peer = Start(name);
  peer.refusals.insert(what);
  Outcome(std::string("will refuse ") + RefusalWord(what), {});
}

bool Peers::Connect(const std::string& name, const ServiceTopic& names, uint32_t retryMs) {
  const std::string& service = names.service;
  const std::string& topic = names.topic;
  Peer& peer = Start(name);
  peer.service = service;
  peer.topic = topic;
  const ddepeer::StringHandle hszService(peer.Instance(), service);
  const ddepeer::StringHandle hszTopic(peer.Instance(), topic);
  const uint64_t deadline = NowMs() + retryMs;
  unsigned tries = 0;
  HCONV conv = nullptr;
  while (true) {
    ++tries;
    conv = DdeConnect(peer.Instance(), hszService.Get(), hszTopic.Get(), nullptr);
    if (conv != nullptr || NowMs() >= deadline) {
      break;
    }
    ddeml_pump();
    SleepMs(50);
  }
  UINT error = conv == nullptr ? DdeGetLastError(peer.Instance()) : 0;
  peer.conversation = conv;
  peer.ended = false;
  peer.lastOk = conv != nullptr;
  peer.lastError = error;
  std::vector<Field> fields;
  if (tries > 1) {
    fields.push_back(NumberField("tries", tries));
  }
  Outcome(conv != nullptr ? "connected" : "no conversation, " + DdeErrorName(error), fields);
  return peer.lastOk;
}

bool Peers::Transact(Peer& peer, UINT type, const std::string& item, const std::string* data,
                     const std::string& what) {
  const ddepeer::StringHandle hszItem(peer.Instance(), item);
  ddepeer::ClientTransaction transaction;
  transaction.conv = peer.conversation;
  transaction.type = type;
  transaction.item = hszItem.Get();
  transaction.format = peer.format;
  if (data != nullptr) {
    transaction.data = peer.format == CF_TEXT ? *data + '\0' : *data;
  }
  // A late acknowledgement of the partner's is not this transaction's answer
  // (the library's own rule, ddesub/trailing_ack.h).
  ruzid::ddesub::TakeQueuedAcks(peer.conversation);
  const ddepeer::TransactionOutcome outcome = ddepeer::RunClientTransaction(transaction);
  const UINT error = outcome.refusedInResultWord ? DMLERR_NOTPROCESSED
                     : outcome.reply == nullptr  ? DdeGetLastError(peer.Instance())
                                                 : DMLERR_NO_ERROR;
  peer.lastOk = outcome.reply != nullptr;
  peer.lastError = error;
  if (type != XTYP_REQUEST) {
    Outcome(peer.lastOk ? what + " accepted" : what + " refused, " + DdeErrorName(error), {});
  } else if (outcome.reply == nullptr) {
    Outcome("no data, " + DdeErrorName(error), {});
  } else {
    TakeRequestReply(peer, {item, what}, outcome.reply);
  }
  return peer.lastOk;
}

// The data a peer's request brought back: kept as its receipt and shown.
void Peers::TakeRequestReply(Peer& peer, const Asked& asked, HDDEDATA reply) {
  // The partner's extra acknowledgement, if it sends one, before the next
  // transaction (the library's own rule, ddesub/trailing_ack.h).
  ruzid::ddesub::TakeTrailingAck(peer.conversation);
  std::string value = ReadData(reply, peer.format);
  DdeFreeDataHandle(reply);
  peer.receipts.push_back(PeerReceipt{asked.item, value, "request", peer.format});
  Outcome(asked.what + " answered", {TextField("", value)});
}

bool Peers::Request(const std::string& name, const std::string& item) {
  return Transact(Start(name), XTYP_REQUEST, item, nullptr, "request");
}

bool Peers::Poke(const std::string& name, const std::string& item, const std::string& text) {
  return Transact(Start(name), XTYP_POKE, item, &text, "poke");
}

bool Peers::Execute(const std::string& name, const std::string& command) {
  return Transact(Start(name), XTYP_EXECUTE, "", &command, "execute");
}

bool Peers::Advise(const std::string& name, const std::string& item, bool noData) {
  return Transact(Start(name), noData ? (XTYP_ADVSTART | XTYPF_NODATA) : XTYP_ADVSTART, item,
                  nullptr, noData ? "advise start (no data)" : "advise start");
}

bool Peers::Unadvise(const std::string& name, const std::string& item) {
  return Transact(Start(name), XTYP_ADVSTOP, item, nullptr, "advise stop");
}

void Peers::Block(const std::string& name) {
  Peer& peer = Start(name);
  peer.blocking = true;
  Outcome("will answer requests, pokes and executes with CBR_BLOCK (the conversation stalls)", {});
}

bool Peers::Resume(const std::string& name) {
  Peer& peer = Start(name);
  // Answers normally from now on, the late runs of the held transactions
  // included: DDEML runs them inside DdeEnableCallback.
  peer.blocking = false;
  runningHeld_ = true;
  peer.lastOk = DdeEnableCallback(peer.Instance(), nullptr, EC_ENABLEALL) != 0;
  runningHeld_ = false;
  peer.lastError = peer.lastOk ? 0 : DdeGetLastError(peer.Instance());
  Outcome(peer.lastOk ? "callbacks enabled again (DdeEnableCallback EC_ENABLEALL)"
                      : "DdeEnableCallback failed",
          peer.lastOk ? std::vector<Field>{}
                      : std::vector<Field>{WordsField("", DdeErrorName(peer.lastError))});
  return peer.lastOk;
}

const char* Peers::SystemItemName(SystemItem item) {
  return item == SystemItem::kTopics ? "Topics" : "SysItems";
}

// One item of a service's System topic, or nothing when it does not answer.
std::string Peers::SystemTopicItem(const Peer& peer, const std::string& service, SystemItem item) {
  const ddepeer::StringHandle hszService(peer.Instance(), service);
  const ddepeer::StringHandle hszTopic(peer.Instance(), "System");
  HCONV conv = DdeConnect(peer.Instance(), hszService.Get(), hszTopic.Get(), nullptr);
  std::string value;
  if (conv != nullptr) {
    value = RequestText(peer, conv, SystemItemName(item));
    DdeDisconnect(conv);
  }
  return value;
}

// A request for CF_TEXT on a conversation of the peer's own; "" when no
// data came.
std::string Peers::RequestText(const Peer& peer, HCONV conv, const std::string& item) {
  const ddepeer::StringHandle hszItem(peer.Instance(), item);
  ddepeer::ClientTransaction transaction;
  transaction.conv = conv;
  transaction.type = XTYP_REQUEST;
  transaction.item = hszItem.Get();
  ruzid::ddesub::TakeQueuedAcks(conv);
  const HDDEDATA reply = ddepeer::RunClientTransaction(transaction).reply;
  std::string value;
  if (reply != nullptr) {
    ruzid::ddesub::TakeTrailingAck(conv);
    value = ReadData(reply, CF_TEXT);
    DdeFreeDataHandle(reply);
  }
  return value;
}

namespace {

bool Connects(DWORD instance, const ServiceTopic& names) {
  const ddepeer::StringHandle hszService(instance, names.service);
  const ddepeer::StringHandle hszTopic(instance, names.topic);
  HCONV conv = DdeConnect(instance, hszService.Get(), hszTopic.Get(), nullptr);
  if (conv != nullptr) {
    DdeDisconnect(conv);
  }
  return conv != nullptr;
}

std::vector<std::string> SplitTabs(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\t', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string part = TrimRight(text.substr(start, end - start));
    if (!part.empty()) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

// The pairs that answer a connect to names: both given, that pair when it
// connects; else each registered service and topic of the System topic's
// list that does.
std::vector<ServiceTopic> Peers::AnsweringPairs(Peer& peer, const ServiceTopic& names) {
  const std::string& service = names.service;
  const std::string& topic = names.topic;
  std::vector<ServiceTopic> pairs;
  if (!service.empty() && !topic.empty()) {
    // One pair: a plain connect, which also reaches servers that ignore
    // wildcard connects.
    if (Connects(peer.Instance(), names)) {
      pairs.push_back({service, topic});
    }
    return pairs;
  }
  if (auto listed = ListedPairs(peer.Instance(), service)) {
    return *listed;
  }
  // The engine has no conversation information, but every application is
  // in this process: the services are those registered, the topics those
  // their System topic names that accept a connect.
  for (const auto& other : peers_) {
    if (other->serving) {
      Hear(other->service);
    }
  }
  for (const std::string& candidate : heardServices_) {
    if (!service.empty() && Lower(service) != Lower(candidate)) {
      continue;
    }
    for (const std::string& t : SplitTabs(SystemTopicItem(peer, candidate, SystemItem::kTopics))) {
      if (Connects(peer.Instance(), {candidate, t})) {
        pairs.push_back({candidate, t});
      }
    }
  }
  return pairs;
}

// One "SERVICE<TAB>TOPIC" line per pair, and after each service's last
// pair its System topic's Topics and SysItems.
std::string Peers::Listing(const Peer& peer, const std::vector<ServiceTopic>& pairs) {
  std::string listing;
  std::vector<std::string> done;
  for (size_t i = 0; i < pairs.size(); ++i) {
    listing += pairs[i].service + "\t" + pairs[i].topic + "\n";
    const bool last =
        i + 1 == pairs.size() || Lower(pairs[i + 1].service) != Lower(pairs[i].service);
    if (!last || std::find(done.begin(), done.end(), Lower(pairs[i].service)) != done.end()) {
      continue;
    }
    done.push_back(Lower(pairs[i].service));
    for (const SystemItem item : {SystemItem::kTopics, SystemItem::kSysItems}) {
      std::string value = SystemTopicItem(peer, pairs[i].service, item);
      std::replace(value.begin(), value.end(), '\t', ' ');
      if (!value.empty()) {
        listing += std::string("  ") + SystemItemName(item) + "=" + value + "\n";
      }
    }
  }
  return listing;
}

bool Peers::List(const std::string& name, const ServiceTopic& names) {
  Peer& peer = Start(name);
  const std::vector<ServiceTopic> pairs = AnsweringPairs(peer, names);
  const std::string listing = Listing(peer, pairs);
  peer.receipts.push_back(PeerReceipt{"list", listing, "list"});
  peer.lastOk = true;
  peer.lastError = 0;
  Outcome(std::to_string(pairs.size()) +
              (pairs.size() == 1 ? " service and topic answered" : " services and topics answered"),
          {TextField("", listing)});
  return true;
}

bool Peers::Disconnect(const std::string& name) {
  Peer& peer = Start(name);
  peer.lastOk = peer.conversation != nullptr && DdeDisconnect(peer.conversation);
  peer.conversation = nullptr;
  Outcome(peer.lastOk ? "disconnected" : "DdeDisconnect failed", {});
  return peer.lastOk;
}

bool Peers::Unregister(const std::string& name) {
  Peer& peer = Start(name);
  peer.lastOk = peer.serving && DdeNameService(peer.Instance(), peer.hszService, nullptr,
                                               DNS_UNREGISTER) != nullptr;
  ReleaseServedNames(peer);
  peer.serving = false;
  Outcome(peer.lastOk ? "service unregistered" : "DdeNameService failed", {});
  return peer.lastOk;
}

bool Peers::End(const std::string& name) {
  Peer* peer = Find(name);
  if (peer == nullptr) {
    return false;
  }
  const DWORD instance = peer->Instance();
  peer->lastOk = peer->dde != nullptr && peer->dde->Stop();
  ruzid::ddesub::ForgetAdviseLinks(instance);
  peer->conversation = nullptr;
  peer->serving = false;
  // DdeUninitialize gave back every string handle of the instance.
  peer->hszService = nullptr;
  peer->hszTopic = nullptr;
  peer->hszSystem = nullptr;
  Outcome(peer->lastOk ? "DDE instance ended" : "DdeUninitialize failed", {});
  return peer->lastOk;
}

HDDEDATA Peers::ServeItem(const Peer& peer, const DdeCall& asked) {
  const UINT title = asked.type;
  const UINT format = asked.format;
  HSZ hsz1 = asked.hsz1;
  HSZ hsz2 = asked.hsz2;
  std::string item = QueryName(peer, hsz2);
  if (Lower(QueryName(peer, hsz1)) == "system" && Lower(peer.topic) != "system") {
    // The System topic: what the peer serves, for "list".
    std::string value = Lower(item) == "topics"     ? peer.topic + "\tSystem"
                        : Lower(item) == "sysitems" ? std::string("Topics\tSysItems")
                                                    : std::string();
    Show(peer, title,
         {TextField("item", item),
          value.empty() ? WordsField("->", "no data") : TextField("->", value)});
    if (value.empty()) {
      return nullptr;
    }
    value += '\0';
    return ddepeer::MakeData(peer.Instance(), value, ddepeer::DataLabel{hsz2, CF_TEXT});
  }
  auto found = peer.values.find(Lower(item));
  auto served = peer.valueFormats.find(Lower(item));
  const UINT servedFormat = served == peer.valueFormats.end() ? CF_TEXT : served->second;
  if (found == peer.values.end() || peer.refusals.count(Refusal::kRequest) != 0 ||
      format != servedFormat) {
    Show(peer, title, {TextField("item", item), WordsField("->", "no data")});
    return nullptr;
  }
  const std::string bytes = servedFormat == CF_TEXT ? found->second + '\0' : found->second;
  HDDEDATA reply = ddepeer::MakeData(peer.Instance(), bytes, ddepeer::DataLabel{hsz2, format});
  Show(peer, title, {TextField("item", item), TextField("->", found->second)});
  return reply;
}

HDDEDATA Peers::Callback(Peer& peer, const DdeCall& call) {
  if (peer.Instance() == 0) {
    return nullptr;
  }
  const UINT type = call.type;
  const bool serverTransaction =
      type == XTYP_REQUEST || type == XTYP_ADVREQ || type == XTYP_POKE || type == XTYP_EXECUTE;
  if (peer.blocking && serverTransaction) {
    return Stall(peer, call);
  }
  const DWORD instance = peer.Instance();
  HDDEDATA answer = Answer(peer, call);
  ruzid::ddesub::NoteAdviseCall({instance, type, call.conv, call.hsz1, call.hsz2, answer});
  return answer;
}

HDDEDATA Peers::Answer(Peer& peer, const DdeCall& call) {
  switch (call.type) {
    case XTYP_CONNECT:
      return AnswerConnect(peer, call);
    case XTYP_WILDCONNECT:
      return AnswerWildConnect(peer, call);
    case XTYP_CONNECT_CONFIRM:
      return ConfirmConnect(peer, call);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      return ServeItem(peer, call);
    case XTYP_ADVSTART:
      return AnswerAdviseStart(peer, call);
    case XTYP_POKE:
    case XTYP_EXECUTE:
    case XTYP_ADVDATA:
      return TakeData(peer, call);
    case XTYP_DISCONNECT:
      return HearDisconnect(peer, call);
    case XTYP_REGISTER:
    case XTYP_UNREGISTER:
      return HearRegistration(peer, call);
    case XTYP_ADVSTOP:
      Show(peer, call.type, {Unlabelled(TextField("item", QueryName(peer, call.hsz2)))});
      return nullptr;
    default:
      Show(peer, call.type, {});
      return nullptr;
  }
}

HDDEDATA Peers::Stall(const Peer& peer, const DdeCall& call) {
  Show(peer, call.type,
       {TextField("item", call.type == XTYP_EXECUTE ? "" : QueryName(peer, call.hsz2)),
        WordsField("->", "CBR_BLOCK (the conversation stalls until DdeEnableCallback)")});
  return CBR_BLOCK;
}

HDDEDATA Peers::AnswerConnect(const Peer& peer, const DdeCall& call) {
  std::string topic = QueryName(peer, call.hsz1);
  bool accept = peer.serving && peer.refusals.count(Refusal::kConnect) == 0 &&
                (Lower(topic) == Lower(peer.topic) || Lower(topic) == "system");
  Show(peer, call.type,
       {TextField("topic", topic), WordsField("->", accept ? "accept" : "refuse")});
  return ddepeer::BoolReply(accept);
}

// Any service or topic: the pairs this peer serves, ending with a zero pair.
HDDEDATA Peers::AnswerWildConnect(const Peer& peer, const DdeCall& call) {
  std::string topic = QueryName(peer, call.hsz1);
  std::string service = QueryName(peer, call.hsz2);
  if (!peer.serving || peer.refusals.count(Refusal::kConnect) != 0 ||
      (!service.empty() && Lower(service) != Lower(peer.service))) {
    Show(peer, call.type, {WordsField("->", "no pairs")});
    return nullptr;
  }
  std::vector<HSZPAIR> pairs;
  // The names are the serve's own handles: DDEML reads them after the
  // callback has returned, and they stay the peer's.
  const std::pair<std::string, HSZ> served[] = {{peer.topic, peer.hszTopic},
                                                {"System", peer.hszSystem}};
  for (const auto& [servedTopic, hszServed] : served) {
    if (topic.empty() || Lower(topic) == Lower(servedTopic)) {
      HSZPAIR pair{};
      pair.hszSvc = peer.hszService;
      pair.hszTopic = hszServed;
      pairs.push_back(pair);
    }
  }
  Show(peer, call.type,
       {TextField("topic", topic), WordsField("->", std::to_string(pairs.size()) + " pairs")});
  return ddepeer::MakePairList(peer.Instance(), std::move(pairs));
}

HDDEDATA Peers::ConfirmConnect(const Peer& peer, const DdeCall& call) {
  std::vector<Field> fields = {NumberField("conversation", ddepeer::HandleNumber(call.conv))};
  if (!conversationExplained_) {
    fields.push_back(WordsField("", "(DDEML's handle of the new conversation)"));
    conversationExplained_ = true;
  }
  Show(peer, call.type, fields);
  return nullptr;
}

HDDEDATA Peers::AnswerAdviseStart(const Peer& peer, const DdeCall& call) {
  std::string item = QueryName(peer, call.hsz2);
  bool accept = peer.refusals.count(Refusal::kAdvise) == 0;
  Show(peer, call.type, {TextField("item", item), WordsField("->", accept ? "accept" : "refuse")});
  return ddepeer::BoolReply(accept);
}

// A poke or an execute to the peer's server, or advise data to its client.
HDDEDATA Peers::TakeData(Peer& peer, const DdeCall& call) {
  const UINT type = call.type;
  std::string item = type == XTYP_EXECUTE ? "" : QueryName(peer, call.hsz2);
  // An execute carries text whatever format the callback names.
  std::string value = ReadData(call.data, type == XTYP_EXECUTE ? CF_TEXT : call.format);
  const char* how = type == XTYP_POKE ? "poke" : type == XTYP_EXECUTE ? "execute" : "advise";
  const Refusal refusal = type == XTYP_POKE ? Refusal::kPoke : Refusal::kExecute;
  bool accept = type == XTYP_ADVDATA || peer.refusals.count(refusal) == 0;
  if (accept) {
    peer.receipts.push_back(PeerReceipt{item, value, how, call.format});
    if (type == XTYP_POKE) {
      // As a real server does: the poked value is served from now on,
      // in the format it came in, and the item's advise links hear of it.
      peer.values[Lower(item)] = value;
      peer.valueFormats[Lower(item)] = call.format;
    }
  }
  std::vector<Field> fields;
  if (type != XTYP_EXECUTE) {
    fields.push_back(TextField("item", item));
  }
  fields.push_back(call.data == nullptr ? WordsField("", "(no data)") : TextField("", value));
  fields.push_back(WordsField("->", accept ? "DDE_FACK" : "not processed"));
  Show(peer, type, fields, type == XTYP_ADVDATA ? PostedAt(XTYP_ADVDATA, item) : 0);
  if (accept && type == XTYP_POKE) {
    ruzid::ddesub::PostAdviseToLinks(peer.Instance(), call.hsz1, call.hsz2);
  }
  return ddepeer::FlagReply(accept ? DDE_FACK : DDE_FNOTPROCESSED);
}

HDDEDATA Peers::HearDisconnect(Peer& peer, const DdeCall& call) {
  if (call.conv == peer.conversation) {
    peer.conversation = nullptr;
    peer.ended = true;
  }
  Show(peer, call.type, {NumberField("conversation", ddepeer::HandleNumber(call.conv))});
  return nullptr;
}

HDDEDATA Peers::HearRegistration(const Peer& peer, const DdeCall& call) {
  const std::string service = QueryName(peer, call.hsz1);
  if (call.type == XTYP_REGISTER) {
    Hear(service);
  }
  Show(peer, call.type, {Unlabelled(TextField("service", service))}, PostedAt(call.type, service));
  return nullptr;
}

}  // namespace ruzid::formhost
