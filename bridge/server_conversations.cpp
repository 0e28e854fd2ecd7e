#include "bridge/server_conversations.h"

#include <new>

#include "bridge/allocation.h"

namespace ruzid::bridge {

void LearnServerConversation(KnownServerConversations& known, ddesub::ConversationHandle hconv,
                             const ConversationNames& names) {
  if (hconv == ddesub::kNoConversation) return;
  const auto at = known.find(hconv);
  if (at != known.end()) {
    at->second = names;
    return;
  }
  // Recording a new one allocates: when memory is short it stays unknown.
  if (!MayAllocate()) return;
  try {
    known.emplace(hconv, names);
  } catch (const std::bad_alloc&) {
    // Unknown, its events are matched by their own names.
  }
}

void ForgetServerConversation(KnownServerConversations& known, ddesub::ConversationHandle hconv) {
  known.erase(hconv);
}

void ForgetEveryServerConversation(KnownServerConversations& known) {
  known.clear();
}

ConversationNames NamesForServerEvent(const KnownServerConversations& known,
                                      ddesub::ConversationHandle hconv,
                                      const ConversationNames& fromEvent) {
  if (hconv != ddesub::kNoConversation) {
    const auto at = known.find(hconv);
    if (at != known.end()) return at->second;
  }
  return fromEvent;
}

}  // namespace ruzid::bridge
