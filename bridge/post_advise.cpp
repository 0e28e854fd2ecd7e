/*
 * Fills the module's shared sub-request with a record's slot and topic and an item's handle, then
 * has CallDdeSub run the post-advise function.
 */
#include "bridge/post_advise.h"

#include "bridge/dde_call.h"
#include "bridge/module_state.h"

namespace ruzid::bridge {

void PostAdvise(const ConversationRecord& record, const ServerItem& item) {
  DdeSubRequest& work = State().work;
  work.slotNumber = static_cast<uint8_t>(record.slotNumber);
  work.role = DDESUB_ROLE_SERVER;
  work.hszServerTopic = record.hszTopic;
  work.hszServerItem = item.hszItem;
  CallDdeSub(DDESUB_POST_ADVISE);
}

}  // namespace ruzid::bridge
