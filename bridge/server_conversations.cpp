#include "bridge/server_conversations.h"

#include <new>

#include "bridge/module_state.h"

namespace ruzid::bridge {
namespace {

KnownServerConversations& Known() {
  return State().serverConversations;
}

}  // namespace

void LearnServerConversation(uint32_t hconv, uint32_t hszService, uint32_t hszTopic) {
  if (hconv == 0) return;
  try {
    Known().insert_or_assign(hconv, ConversationNames{hszService, hszTopic});
  } catch (const std::bad_alloc&) {
    // Unknown, its events are matched by their own names.
  }
}

void ForgetServerConversation(uint32_t hconv) {
  Known().erase(hconv);
}

void ForgetEveryServerConversation() {
  Known().clear();
}

ConversationNames NamesForServerEvent(uint32_t hconv, uint32_t hszTopic, uint32_t hszService) {
  if (hconv != 0) {
    const auto at = Known().find(hconv);
    if (at != Known().end()) return at->second;
  }
  return ConversationNames{hszService, hszTopic};
}

}  // namespace ruzid::bridge
