/*
 * Keeps a map in the module state from conversation handle to the names the conversation was made
 * with, so that later server events can be matched by those names instead of their own.
 */
#include "bridge/server_conversations.h"

#include <new>

#include "bridge/module_state.h"

namespace ruzid::bridge {
namespace {

KnownServerConversations& Known() {
  return State().serverConversations;
}

}  // namespace

void LearnServerConversation(uint32_t hconv, const ConversationNames& names) {
  // Handle 0 is not stored, in step with NamesForServerEvent, which does not look it up.
  if (hconv == 0) return;
  try {
    Known().insert_or_assign(hconv, names);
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

ConversationNames NamesForServerEvent(uint32_t hconv, const ConversationNames& fromEvent) {
  if (hconv != 0) {
    const auto at = Known().find(hconv);
    if (at != Known().end()) return at->second;
  }
  return fromEvent;
}

}  // namespace ruzid::bridge
