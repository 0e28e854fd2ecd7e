#include "tools/formhost/recorder/recorder.h"

#include <tuple>
#include <utility>

#include "ddesub/trailing_ack.h"
#include "tools/ddepeer/client_transaction.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/ddepeer/string_handle.h"
#include "tools/formhost/shared/clock.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/text_pieces.h"

namespace ruzid::formhost {
namespace {

namespace ddepeer = ruzid::ddepeer;

// Set while a recorder runs: one at a time per process.
const Recorder* g_recorder = nullptr;

constexpr size_t kNone = static_cast<size_t>(-1);

constexpr UINT kLinkFlags = XTYPF_NODATA | XTYPF_ACKREQ;

// What to try when TARGET does not answer: with no topic named, and with.
constexpr const char* kAbsentHint =
    " on topic \"\" or \"System\" (if it serves only other topics, name one with --topic)";
// The native build reaches only its own process: the same hint on a named topic.
constexpr const char* kInProcessHint =
    " (the native build reaches only the services of its own process: serve TARGET in a "
    "script and record it there with \"record AS TARGET into FILE\")";

const char* AbsentHint() {
  return ReachesOtherProcesses() ? kAbsentHint : kInProcessHint;
}

const char* AbsentOnTopicHint() {
  return ReachesOtherProcesses() ? "" : kInProcessHint;
}

// The topics of target's System topic that accept a connect.
std::vector<std::string> SystemTopics(DWORD instance, const std::string& target) {
  std::vector<std::string> topics;
  const ddepeer::StringHandle service(instance, target);
  const ddepeer::StringHandle system(instance, "System");
  HCONV conv = DdeConnect(instance, service.Get(), system.Get(), nullptr);
  if (conv == nullptr) {
    return topics;
  }
  const ddepeer::StringHandle item(instance, "Topics");
  ddepeer::ClientTransaction request;
  request.conv = conv;
  request.type = XTYP_REQUEST;
  request.item = item.Get();
  const HDDEDATA reply = ddepeer::RunClientTransaction(request).reply;
  const std::string listed = ddepeer::ShownText(ddepeer::Bytes(reply), CF_TEXT);
  if (reply != nullptr) {
    DdeFreeDataHandle(reply);
  }
  DdeDisconnect(conv);
  for (const std::string& topic : TextPieces(listed, '\t')) {
    const ddepeer::StringHandle hszTopic(instance, topic);
    HCONV tried =
        topic.empty() ? nullptr : DdeConnect(instance, service.Get(), hszTopic.Get(), nullptr);
    if (tried != nullptr) {
      DdeDisconnect(tried);
      topics.push_back(topic);
    }
  }
  return topics;
}

}  // namespace

Recorder::Recorder(RecorderSetup setup)
    : setup_(std::move(setup)),
      server_([this](const DdeCall& call) { return ClientSide(call); }),
      client_([this](const DdeCall& call) { return TargetSide(call); }) {}

Recorder::~Recorder() {
  Stop();
}

std::string Recorder::Start() {
  if (g_recorder != nullptr) {
    return "a recorder is already running";
  }
  if (Lower(setup_.as) == Lower(setup_.target)) {
    return "the recording's service must differ from the target (both are \"" + setup_.as + "\")";
  }
  if (client_.Start(APPCMD_CLIENTONLY) != DMLERR_NO_ERROR ||
      server_.Start(APPCLASS_STANDARD | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS) !=
          DMLERR_NO_ERROR) {
    Stop();
    return "DDE could not start";
  }
  std::string problem = CheckTarget();
  if (!problem.empty()) {
    Stop();
    return problem;
  }
  g_recorder = this;
  hszAs_ = DdeCreateStringHandleA(server_.Id(), setup_.as.c_str(), CP_WINANSI);
  registered_ = DdeNameService(server_.Id(), hszAs_, nullptr, DNS_REGISTER) != nullptr;
  if (!registered_) {
    Stop();
    return "the service \"" + setup_.as + "\" could not be registered";
  }
  return "";
}

// TARGET must answer: on each topic named, or else on any topic or System.
std::string Recorder::CheckTarget() {
  const ddepeer::StringHandle service(client_.Id(), setup_.target);
  std::vector<std::string> topics = setup_.topics;
  if (topics.empty()) {
    topics = {"", "System"};
  }
  for (const std::string& topic : topics) {
    const ddepeer::StringHandle hszTopic(client_.Id(), topic);
    HCONV conv = DdeConnect(client_.Id(), service.Get(), hszTopic.Get(), nullptr);
    if (conv != nullptr) {
      DdeDisconnect(conv);
      if (setup_.topics.empty()) {
        return "";
      }
    } else if (!setup_.topics.empty()) {
      return "no server of \"" + setup_.target + "\" answers on topic \"" + topic + "\"" +
             AbsentOnTopicHint();
    }
  }
  return setup_.topics.empty() ? "no server of \"" + setup_.target + "\" answers" + AbsentHint()
                               : "";
}

void Recorder::Stop() {
  // The links with TARGET end before their conversations, as a client
  // that leaves in good order ends them.
  for (const LinkKey& key : links_.Linked()) {
    HCONV target = key.conversation < conversations_.size()
                       ? conversations_[key.conversation].target
                       : nullptr;
    if (target != nullptr) {
      const ddepeer::StringHandle name(client_.Id(), key.item);
      ddepeer::ClientTransaction stop;
      stop.conv = target;
      stop.type = XTYP_ADVSTOP;
      stop.item = name.Get();
      stop.format = key.format;
      const HDDEDATA ignored = ddepeer::RunClientTransaction(stop).reply;
      static_cast<void>(ignored);
    }
  }
  links_.Clear();
  for (RecordedConversation& conversation : conversations_) {
    for (HCONV* conv : {&conversation.client, &conversation.target}) {
      HCONV ending = *conv;
      *conv = nullptr;
      if (ending != nullptr) {
        DdeDisconnect(ending);
      }
    }
  }
  if (registered_) {
    DdeNameService(server_.Id(), hszAs_, nullptr, DNS_UNREGISTER);
    registered_ = false;
  }
  server_.Stop();
  client_.Stop();
  hszAs_ = nullptr;
  answeredTopics_.clear();  // DdeUninitialize freed them
  if (g_recorder == this) {
    g_recorder = nullptr;
  }
}

bool Recorder::Accepts(const std::string& topic) const {
  if (setup_.topics.empty() || Lower(topic) == "system") {
    return true;
  }
  for (const std::string& wanted : setup_.topics) {
    if (Lower(wanted) == Lower(topic)) {
      return true;
    }
  }
  return false;
}

size_t Recorder::Find(HCONV conv, bool targetSide) const {
  for (size_t i = 0; i < conversations_.size(); ++i) {
    if ((targetSide ? conversations_[i].target : conversations_[i].client) == conv) {
      return i;
    }
  }
  return kNone;
}

// A client connects to AS on a topic: the recorder connects to TARGET on it.
HDDEDATA Recorder::Connect(const std::string& topic) {
  if (!Accepts(topic)) {
    return ddepeer::BoolReply(false);
  }
  const ddepeer::StringHandle service(client_.Id(), setup_.target);
  const ddepeer::StringHandle hszTopic(client_.Id(), topic);
  HCONV target = DdeConnect(client_.Id(), service.Get(), hszTopic.Get(), nullptr);
  conversations_.push_back(RecordedConversation{topic, false, nullptr, target});
  RecordedStep step;
  step.kind = StepKind::kConnect;
  step.conversation = conversations_.size() - 1;
  step.ok = target != nullptr;
  log_.Record(step);
  return ddepeer::BoolReply(target != nullptr);
}

// The topics TARGET answers a wildcard connect with. Where the engine keeps
// no conversation information (the native build) they are those its System
// topic lists that accept a connect.
std::vector<std::string> Recorder::TargetTopics() {
  const auto listed = ListedPairs(client_.Id(), setup_.target);
  if (!listed) {
    return SystemTopics(client_.Id(), setup_.target);
  }
  std::vector<std::string> topics;
  for (const ServiceTopic& pair : *listed) {
    if (Lower(pair.service) == Lower(setup_.target)) {
      topics.push_back(pair.topic);
    }
  }
  return topics;
}

// A connect to AS without a topic: TARGET's topics (those recorded) under
// AS's name. The conversations DDEML then confirms are connected through.
HDDEDATA Recorder::WildConnect(const std::string& topic) {
  std::string pairs;
  std::vector<HSZPAIR> answer;
  for (const std::string& served : TargetTopics()) {
    if (!Accepts(served) || (!topic.empty() && Lower(topic) != Lower(served))) {
      continue;
    }
    pairs += setup_.target + "\t" + served + "\n";
    HSZ hszTopic = DdeCreateStringHandleA(server_.Id(), served.c_str(), CP_WINANSI);
    answeredTopics_.push_back(hszTopic);
    answer.push_back(HSZPAIR{hszAs_, hszTopic});
  }
  RecordedConversation wildcard;
  wildcard.topic = topic;
  wildcard.wildcard = true;
  conversations_.push_back(wildcard);
  log_.Record(RecordedStep{StepKind::kWildConnect, conversations_.size() - 1, "", topic, CF_TEXT,
                           pairs, !answer.empty()});
  if (answer.empty()) {
    return nullptr;
  }
  return ddepeer::MakePairList(server_.Id(), std::move(answer));
}

// The client's side of a conversation DDEML made: the one of the last
// accepted connect, or else one a wildcard connect made, connected to
// TARGET now.
void Recorder::ConfirmConnect(HCONV conv, const std::string& topic) {
  for (size_t i = conversations_.size(); i-- > 0;) {
    RecordedConversation& pending = conversations_[i];
    if (pending.client == nullptr && pending.target != nullptr &&
        Lower(pending.topic) == Lower(topic)) {
      pending.client = conv;
      return;
    }
  }
  size_t wildcard = kNone;
  for (size_t i = 0; i < conversations_.size(); ++i) {
    if (conversations_[i].wildcard) {
      wildcard = i;
    }
  }
  const ddepeer::StringHandle service(client_.Id(), setup_.target);
  const ddepeer::StringHandle hszTopic(client_.Id(), topic);
  HCONV target = DdeConnect(client_.Id(), service.Get(), hszTopic.Get(), nullptr);
  if (wildcard == kNone) {
    conversations_.push_back(RecordedConversation{topic, false, nullptr, target});
    wildcard = conversations_.size() - 1;
  } else {
    conversations_[wildcard] = RecordedConversation{topic, false, nullptr, target};
  }
  RecordedStep step;
  step.kind = StepKind::kConnect;
  step.conversation = wildcard;
  step.ok = target != nullptr;
  log_.Record(step);
  if (target == nullptr) {
    DdeDisconnect(conv);  // TARGET no longer answers on the topic
    return;
  }
  conversations_[wildcard].client = conv;
}

HDDEDATA Recorder::ClientSide(const DdeCall& call) {
  const auto [type, format, conv, hsz1, hsz2, data] = call;
  if (type == XTYP_CONNECT) {
    return Connect(ddepeer::NameText(server_.Id(), hsz1));
  }
  if (type == XTYP_WILDCONNECT) {
    const std::string service = ddepeer::NameText(server_.Id(), hsz2);
    if (!service.empty() && Lower(service) != Lower(setup_.as)) {
      return nullptr;
    }
    // Finding TARGET's pairs may ask every window, AS's own among them:
    // that nested ask finds nothing here.
    if (answeringWildcard_) {
      return nullptr;
    }
    answeringWildcard_ = true;
    HDDEDATA pairs = WildConnect(ddepeer::NameText(server_.Id(), hsz1));
    answeringWildcard_ = false;
    return pairs;
  }
  if (type == XTYP_CONNECT_CONFIRM) {
    ConfirmConnect(conv, ddepeer::NameText(server_.Id(), hsz1));
    return nullptr;
  }
  const size_t index = Find(conv, false);
  if (index == kNone) {
    return nullptr;
  }
  if (type == XTYP_DISCONNECT) {
    ClientLeft(index);
    return nullptr;
  }
  const std::string item = ddepeer::NameText(server_.Id(), hsz2);
  // Some platforms tell the server a link's flags with its advise start.
  const UINT base = type & ~kLinkFlags;
  if (type == XTYP_ADVREQ) {
    return AdviseRequest(index, format, item, hsz2);
  }
  if (type == XTYP_REQUEST) {
    return Request(index, format, item, hsz2);
  }
  if (base == XTYP_POKE || base == XTYP_EXECUTE || base == XTYP_ADVSTART || base == XTYP_ADVSTOP) {
    return Forward(index, call, item);
  }
  return nullptr;
}

HDDEDATA Recorder::Request(size_t index, UINT format, const std::string& item, HSZ hszItem) {
  ++forwarded_;
  const size_t step =
      log_.Begin(RecordedStep{StepKind::kRequest, index, "", item, format, "", false});
  const ddepeer::StringHandle name(client_.Id(), item);
  HCONV target = conversations_[index].target;
  ddepeer::ClientTransaction request;
  request.conv = target;
  request.type = XTYP_REQUEST;
  request.item = name.Get();
  request.format = format;
  const HDDEDATA reply = ddepeer::RunClientTransaction(request).reply;
  if (reply != nullptr) {
    // TARGET's extra acknowledgement, if it sends one, as the peers take it.
    ruzid::ddesub::TakeTrailingAck(target);
  }
  const std::string bytes = ddepeer::Bytes(reply);
  if (reply != nullptr) {
    DdeFreeDataHandle(reply);
  }
  log_.At(step).data = ddepeer::ShownText(bytes, format);
  log_.Complete(step, reply != nullptr);
  if (reply == nullptr) {
    return nullptr;
  }
  return ddepeer::MakeData(server_.Id(), bytes, ddepeer::DataLabel{hszItem, format});
}

// Pokes, executes and advise starts and stops: TARGET's yes or no goes back,
// read from the result word too (a refused poke may return TRUE).
HDDEDATA Recorder::Forward(size_t index, const DdeCall& call, const std::string& item) {
  const UINT type = call.type;
  const UINT format = call.format;
  const HDDEDATA data = call.data;
  ++forwarded_;
  const UINT base = type & ~kLinkFlags;
  const bool execute = base == XTYP_EXECUTE;
  const StepKind kind = base == XTYP_POKE      ? StepKind::kPoke
                        : execute              ? StepKind::kExecute
                        : base == XTYP_ADVSTOP ? StepKind::kUnadvise
                                               : StepKind::kAdvise;
  RecordedStep recorded{kind, index, "", execute ? "" : item, format, "", false};
  ddepeer::ClientTransaction transaction;
  if (data != nullptr) {
    transaction.data = ddepeer::Bytes(data);
    recorded.data = ddepeer::ShownText(*transaction.data, execute ? CF_TEXT : format);
  }
  recorded.noData = kind == StepKind::kAdvise && (type & XTYPF_NODATA) != 0;
  const size_t step = log_.Begin(recorded);
  const ddepeer::StringHandle name(client_.Id(), execute ? "" : item);
  const LinkKey key{index, Lower(item), format};
  transaction.conv = conversations_[index].target;
  transaction.type = type;
  transaction.item = execute ? nullptr : name.Get();
  transaction.format = execute ? CF_TEXT : format;
  if (kind == StepKind::kAdvise) {
    links_.SetStarting(key, true);
  }
  const bool done = ddepeer::RunClientTransaction(transaction).reply != nullptr;
  links_.SetStarting(key, false);
  if (kind == StepKind::kAdvise && done) {
    links_.Link(key, item);
  } else if (kind == StepKind::kAdvise || (kind == StepKind::kUnadvise && done)) {
    links_.Unlink(key);
    links_.DropHeld(key);
  }
  log_.Complete(step, done);
  if (kind == StepKind::kAdvise || kind == StepKind::kUnadvise) {
    return ddepeer::BoolReply(done);
  }
  return ddepeer::FlagReply(done ? DDE_FACK : DDE_FNOTPROCESSED);
}

// DDEML asks each link of the item on AS for data; only the link whose
// TARGET conversation sent it has any.
HDDEDATA Recorder::AdviseRequest(size_t index, UINT format, const std::string& item, HSZ hszItem) {
  std::string bytes;
  if (!links_.TakeHeld(LinkKey{index, Lower(item), format}, bytes)) {
    return nullptr;
  }
  return ddepeer::MakeData(server_.Id(), bytes, ddepeer::DataLabel{hszItem, format});
}

HDDEDATA Recorder::TargetSide(const DdeCall& call) {
  const size_t index = Find(call.conv, true);
  if (index == kNone) {
    return nullptr;
  }
  if (call.type == XTYP_ADVDATA) {
    AdviseData(index, call.format, call.hsz2, call.data);
    return ddepeer::FlagReply(DDE_FACK);
  }
  if (call.type == XTYP_DISCONNECT) {
    TargetLeft(index);
  }
  return nullptr;
}

// TARGET sent data on a link: recorded, and given to the client's link of
// that conversation alone, or held until that link exists.
void Recorder::AdviseData(size_t index, UINT format, HSZ hszItem, HDDEDATA data) {
  const std::string item = ddepeer::NameText(client_.Id(), hszItem);
  const std::string bytes = ddepeer::Bytes(data);
  log_.Record(RecordedStep{StepKind::kAdviseData, index, "", item, format,
                           ddepeer::ShownText(bytes, format), true});
  const LinkKey key{index, Lower(item), format};
  links_.Held(key).push_back(bytes);
  if (links_.Live(key)) {
    PostToLink(key, item);
  }
}

void Recorder::PostToLink(const LinkKey& key, const std::string& item) {
  const ddepeer::StringHandle topic(server_.Id(), conversations_[key.conversation].topic);
  const ddepeer::StringHandle name(server_.Id(), item);
  // Each value is asked for once per post; values the link did not take
  // (DDEML had no link to ask) stay held for the next post.
  std::deque<std::string>& held = links_.Held(key);
  const size_t waiting = held.size();
  for (size_t i = 0; i < waiting && !held.empty(); ++i) {
    if (!DdePostAdvise(server_.Id(), topic.Get(), name.Get())) {
      return;
    }
  }
}

void Recorder::DeliverHeld() {
  for (const LinkKey& key : links_.Due()) {
    PostToLink(key, key.item);
  }
}

void Recorder::ClientLeft(size_t index) {
  RecordedConversation& conversation = conversations_[index];
  conversation.client = nullptr;
  links_.ForgetConversation(index);
  log_.Record(RecordedStep{StepKind::kDisconnect, index, "", "", CF_TEXT, "", true});
  HCONV target = conversation.target;
  conversation.target = nullptr;
  if (target != nullptr) {
    DdeDisconnect(target);
  }
}

void Recorder::TargetLeft(size_t index) {
  RecordedConversation& conversation = conversations_[index];
  conversation.target = nullptr;
  links_.ForgetConversation(index);
  log_.Record(RecordedStep{StepKind::kEnded, index, "", "", CF_TEXT, "", true});
  HCONV client = conversation.client;
  conversation.client = nullptr;
  if (client != nullptr) {
    DdeDisconnect(client);
  }
}

}  // namespace ruzid::formhost
