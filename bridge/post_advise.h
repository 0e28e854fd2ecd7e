// Tells DDEML that a server item has a new value, so that every advise link
// on it is answered (nested, before this returns) from the stored value.
#ifndef RUZID_BRIDGE_POST_ADVISE_H_
#define RUZID_BRIDGE_POST_ADVISE_H_

#include "bridge/conversation.h"

namespace ruzid::bridge {

// Sets slotNumber, role 2, hszServerTopic and hszServerItem right before
// the call, since the nested advise requests change them.
void PostAdvise(const ConversationRecord& record, const ServerItem& item);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_POST_ADVISE_H_
