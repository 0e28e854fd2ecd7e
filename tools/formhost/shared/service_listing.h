// What "list" finds: the services and topics that answer a connect to
// service and topic (empty: any), one "SERVICE<TAB>TOPIC" line each, then
// under each service its System topic's Topics and SysItems, indented by
// two spaces.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_SERVICE_LISTING_H_
#define RUZID_TOOLS_FORMHOST_SHARED_SERVICE_LISTING_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/formhost/shared/peer.h"
#include "tools/formhost/shared/peer_journal.h"
#include "tools/formhost/shared/service_topic.h"

namespace ruzid::formhost {

using PeerList = std::vector<std::unique_ptr<Peer>>;

class ServiceListing {
 public:
  explicit ServiceListing(PeerJournal& journal) : journal_(journal) {}

  struct Found {
    size_t pairs = 0;
    std::string listing;
  };
  // Asked by peer; peers are every peer of this process (the native engine
  // lists no conversations: the services are those they registered).
  Found List(const Peer& peer, const ServiceTopic& names, const PeerList& peers);

 private:
  // The items of a System topic that "list" shows.
  enum class SystemItem : uint8_t { kTopics, kSysItems };
  static const char* SystemItemName(SystemItem item);
  static std::string SystemTopicItem(const Peer& peer, const std::string& service, SystemItem item);
  static std::string RequestText(const Peer& peer, HCONV conv, const std::string& item);
  std::vector<ServiceTopic> AnsweringPairs(const Peer& peer, const ServiceTopic& names,
                                           const PeerList& peers);
  static std::string Listing(const Peer& peer, const std::vector<ServiceTopic>& pairs);

  PeerJournal& journal_;
};

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_SERVICE_LISTING_H_
