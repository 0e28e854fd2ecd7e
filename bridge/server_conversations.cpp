#include "bridge/server_conversations.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bridge/allocation.h"
#include "bridge/module_state.h"

namespace ruzid::bridge {
namespace {

std::vector<KnownServerConversation>& Known() {
  return State().serverConversations;
}

std::vector<KnownServerConversation>::iterator Find(uint32_t hconv) {
  std::vector<KnownServerConversation>& known = Known();
  return std::find_if(known.begin(), known.end(),
                      [hconv](const KnownServerConversation& k) { return k.hconv == hconv; });
}

}  // namespace

void LearnServerConversation(uint32_t hconv, uint32_t hszService, uint32_t hszTopic) {
  if (hconv == 0) return;
  const ConversationNames names{hszService, hszTopic};
  const auto at = Find(hconv);
  if (at != Known().end()) {
    at->names = names;
    return;
  }
  // Unknown when memory is short: its events are matched by their own names.
  if (!MayAllocate()) return;
  try {
    Known().push_back(KnownServerConversation{hconv, names});
  } catch (const std::bad_alloc&) {
    // Unknown, its events are matched by their own names.
  }
}

void ForgetServerConversation(uint32_t hconv) {
  const auto at = Find(hconv);
  if (at != Known().end()) Known().erase(at);
}

void ForgetEveryServerConversation() {
  Known().clear();
}

ConversationNames NamesForServerEvent(uint32_t hconv, uint32_t hszTopic, uint32_t hszService) {
  const auto at = hconv != 0 ? Find(hconv) : Known().end();
  return at != Known().end() ? at->names : ConversationNames{hszService, hszTopic};
}

}  // namespace ruzid::bridge
