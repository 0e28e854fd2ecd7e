// The service and topic of a conversation by their string handles: what a
// server event is matched with (hszService 0 matches any service), and one
// pair of a wildcard connect's answer.
#ifndef RUZID_BRIDGE_CONVERSATION_NAMES_H_
#define RUZID_BRIDGE_CONVERSATION_NAMES_H_

#include <cstdint>

namespace ruzid::bridge {

struct ConversationNames {
  uint32_t hszService = 0;
  uint32_t hszTopic = 0;
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_NAMES_H_
