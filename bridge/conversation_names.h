// The service and topic of a conversation by their string handles: what a
// server event is matched with (no service handle matches any service), and one
// pair of a wildcard connect's answer.
#ifndef RUZID_BRIDGE_CONVERSATION_NAMES_H_
#define RUZID_BRIDGE_CONVERSATION_NAMES_H_

#include "ddesub/handle_value.h"

namespace ruzid::bridge {

struct ConversationNames {
  ddesub::StringHandle hszService{};
  ddesub::StringHandle hszTopic{};
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_NAMES_H_
