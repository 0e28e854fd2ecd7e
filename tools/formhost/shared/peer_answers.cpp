#include "tools/formhost/shared/peer_answers.h"

#include "ddesub/advise_posts.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/handle_values.h"
#include "tools/ddepeer/string_handle.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {

namespace ddepeer = ruzid::ddepeer;

HDDEDATA PeerAnswers::ServeItem(const Peer& peer, const DdeCall& asked) {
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
    journal_.Show(peer, title,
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
    journal_.Show(peer, title, {TextField("item", item), WordsField("->", "no data")});
    return nullptr;
  }
  const std::string bytes = servedFormat == CF_TEXT ? found->second + '\0' : found->second;
  HDDEDATA reply = ddepeer::MakeData(peer.Instance(), bytes, ddepeer::DataLabel{hsz2, format});
  journal_.Show(peer, title, {TextField("item", item), TextField("->", found->second)});
  return reply;
}

HDDEDATA PeerAnswers::Callback(Peer& peer, const DdeCall& call) {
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

HDDEDATA PeerAnswers::Answer(Peer& peer, const DdeCall& call) {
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
      journal_.Show(peer, call.type, {Unlabelled(TextField("item", QueryName(peer, call.hsz2)))});
      return nullptr;
    default:
      journal_.Show(peer, call.type, {});
      return nullptr;
  }
}

HDDEDATA PeerAnswers::Stall(const Peer& peer, const DdeCall& call) {
  journal_.Show(peer, call.type,
                {TextField("item", call.type == XTYP_EXECUTE ? "" : QueryName(peer, call.hsz2)),
                 WordsField("->", "CBR_BLOCK (the conversation stalls until DdeEnableCallback)")});
  return CBR_BLOCK;
}

HDDEDATA PeerAnswers::AnswerConnect(const Peer& peer, const DdeCall& call) {
  std::string topic = QueryName(peer, call.hsz1);
  bool accept = peer.serving && peer.refusals.count(Refusal::kConnect) == 0 &&
                (Lower(topic) == Lower(peer.topic) || Lower(topic) == "system");
  journal_.Show(peer, call.type,
                {TextField("topic", topic), WordsField("->", accept ? "accept" : "refuse")});
  return ddepeer::BoolReply(accept);
}

// Any service or topic: the pairs this peer serves, ending with a zero pair.
HDDEDATA PeerAnswers::AnswerWildConnect(const Peer& peer, const DdeCall& call) {
  std::string topic = QueryName(peer, call.hsz1);
  std::string service = QueryName(peer, call.hsz2);
  if (!peer.serving || peer.refusals.count(Refusal::kConnect) != 0 ||
      (!service.empty() && Lower(service) != Lower(peer.service))) {
    journal_.Show(peer, call.type, {WordsField("->", "no pairs")});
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
  journal_.Show(
      peer, call.type,
      {TextField("topic", topic), WordsField("->", std::to_string(pairs.size()) + " pairs")});
  return ddepeer::MakePairList(peer.Instance(), std::move(pairs));
}

HDDEDATA PeerAnswers::ConfirmConnect(const Peer& peer, const DdeCall& call) {
  std::vector<Field> fields = {NumberField("conversation", ddepeer::HandleNumber(call.conv))};
  if (!conversationExplained_) {
    fields.push_back(WordsField("", "(DDEML's handle of the new conversation)"));
    conversationExplained_ = true;
  }
  journal_.Show(peer, call.type, fields);
  return nullptr;
}

HDDEDATA PeerAnswers::AnswerAdviseStart(const Peer& peer, const DdeCall& call) {
  std::string item = QueryName(peer, call.hsz2);
  bool accept = peer.refusals.count(Refusal::kAdvise) == 0;
  journal_.Show(peer, call.type,
                {TextField("item", item), WordsField("->", accept ? "accept" : "refuse")});
  return ddepeer::BoolReply(accept);
}

// A poke or an execute to the peer's server, or advise data to its client.
HDDEDATA PeerAnswers::TakeData(Peer& peer, const DdeCall& call) {
  const UINT type = call.type;
  std::string item = type == XTYP_EXECUTE ? "" : QueryName(peer, call.hsz2);
  // An execute carries text whatever format the callback names.
  std::string value =
      ddepeer::ShownText(ddepeer::Bytes(call.data), type == XTYP_EXECUTE ? CF_TEXT : call.format);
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
  journal_.Show(peer, type, fields,
                type == XTYP_ADVDATA ? journal_.PostedAt(XTYP_ADVDATA, item) : 0);
  if (accept && type == XTYP_POKE) {
    ruzid::ddesub::PostAdviseToLinks(peer.Instance(), call.hsz1, call.hsz2);
  }
  return ddepeer::FlagReply(accept ? DDE_FACK : DDE_FNOTPROCESSED);
}

HDDEDATA PeerAnswers::HearDisconnect(Peer& peer, const DdeCall& call) {
  if (call.conv == peer.conversation) {
    peer.conversation = nullptr;
    peer.ended = true;
  }
  journal_.Show(peer, call.type, {NumberField("conversation", ddepeer::HandleNumber(call.conv))});
  return nullptr;
}

HDDEDATA PeerAnswers::HearRegistration(const Peer& peer, const DdeCall& call) {
  const std::string service = QueryName(peer, call.hsz1);
  if (call.type == XTYP_REGISTER) {
    journal_.Hear(service);
  }
  journal_.Show(peer, call.type, {Unlabelled(TextField("service", service))},
                journal_.PostedAt(call.type, service));
  return nullptr;
}

std::string PeerAnswers::QueryName(const Peer& peer, HSZ hsz) {
  return ddepeer::NameText(peer.Instance(), hsz);
}

}  // namespace ruzid::formhost
