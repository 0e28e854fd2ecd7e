#include "tools/formhost/shared/service_listing.h"

#include <algorithm>

#include "ddesub/trailing_ack.h"
#include "tools/ddepeer/client_transaction.h"
#include "tools/ddepeer/dde_data.h"
#include "tools/ddepeer/string_handle.h"
#include "tools/formhost/shared/fixed_text.h"
#include "tools/formhost/shared/platform.h"
#include "tools/formhost/shared/text_pieces.h"

namespace ruzid::formhost {

namespace ddepeer = ruzid::ddepeer;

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
  for (const std::string& piece : TextPieces(text, '\t')) {
    std::string part = TrimRight(piece);
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

}  // namespace

const char* ServiceListing::SystemItemName(SystemItem item) {
  return item == SystemItem::kTopics ? "Topics" : "SysItems";
}

// One item of a service's System topic, or nothing when it does not answer.
std::string ServiceListing::SystemTopicItem(const Peer& peer, const std::string& service,
                                            SystemItem item) {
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
std::string ServiceListing::RequestText(const Peer& peer, HCONV conv, const std::string& item) {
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
    value = ddepeer::ShownText(ddepeer::Bytes(reply), CF_TEXT);
    DdeFreeDataHandle(reply);
  }
  return value;
}

// The pairs that answer a connect to names: both given, that pair when it
// connects; else each registered service and topic of the System topic's
// list that does.
std::vector<ServiceTopic> ServiceListing::AnsweringPairs(const Peer& peer,
                                                         const ServiceTopic& names,
                                                         const PeerList& peers) {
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
  for (const auto& other : peers) {
    if (other->serving) {
      journal_.Hear(other->service);
    }
  }
  for (const std::string& candidate : journal_.HeardServices()) {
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
std::string ServiceListing::Listing(const Peer& peer, const std::vector<ServiceTopic>& pairs) {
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

ServiceListing::Found ServiceListing::List(const Peer& peer, const ServiceTopic& names,
                                           const PeerList& peers) {
  const std::vector<ServiceTopic> pairs = AnsweringPairs(peer, names, peers);
  return {pairs.size(), Listing(peer, pairs)};
}

}  // namespace ruzid::formhost
