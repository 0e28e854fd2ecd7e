// Finding the DDE servers that answer a wildcard connect. On Windows the
// DDEML's conversation list names each partner; where conversation lists are
// stubs (Wine), formhost asks the windows itself: it broadcasts
// WM_DDE_INITIATE with no service and no topic, collects the WM_DDE_ACK
// answers and ends each of those conversations with WM_DDE_TERMINATE.
#ifndef RUZID_TOOLS_FORMHOST_SHARED_INITIATE_BROADCAST_H_
#define RUZID_TOOLS_FORMHOST_SHARED_INITIATE_BROADCAST_H_

#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "tools/formhost/shared/service_topic.h"

namespace ruzid::formhost {

// Every service and topic that answers a connect to any topic of service
// (empty: of any service), in the order the servers answered.
std::vector<ServiceTopic> WildcardPairs(DWORD instance, const std::string& service);

// The answers to a WM_DDE_INITIATE broadcast with no service and no topic.
std::vector<ServiceTopic> BroadcastInitiate();

}  // namespace ruzid::formhost

#endif  // RUZID_TOOLS_FORMHOST_SHARED_INITIATE_BROADCAST_H_
