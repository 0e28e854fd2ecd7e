/*
 * Walks the server table once and gathers the name pairs that fit the names asked. System pairs
 * are kept in a list of their own, so that they follow all the ordinary pairs in the reply.
 */
#include "bridge/wild_connect.h"

#include <algorithm>
#include <vector>

#include "bridge/ddesub_calls.h"
#include "bridge/module_state.h"
#include "bridge/searches.h"

namespace ruzid::bridge {
namespace {

bool Matches(uint32_t asked, uint32_t served) {
  return asked == 0 || asked == served;
}

void AddOnce(std::vector<dde::NamePair>& pairs, const dde::NamePair& pair) {
  const auto same = [&](const dde::NamePair& p) {
    return p.hszService == pair.hszService && p.hszTopic == pair.hszTopic;
  };
  if (std::none_of(pairs.begin(), pairs.end(), same)) pairs.push_back(pair);
}

}  // namespace

void AnswerWildConnect(const ConversationNames& asked, uint32_t* replyHandle) {
  *replyHandle = 0;
  const uint32_t system = State().hszSystemTopic;
  const bool systemAsked = asked.hszTopic == 0 || (system != 0 && asked.hszTopic == system);
  std::vector<dde::NamePair> pairs;
  std::vector<dde::NamePair> systemPairs;
  uint32_t slot = 0;
  for (int i = 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ServerAt(i);
    if (record == nullptr || !Matches(asked.hszService, record->hszService)) continue;
    // Taken as soon as the service matches, even if the topic does not, because a System pair may
    // be all this record adds.
    if (slot == 0) slot = record->slotNumber;
    if (Matches(asked.hszTopic, record->hszTopic)) {
      AddOnce(pairs, {record->hszService, record->hszTopic});
    }
    // With topic 0 asked, systemAsked is true even when there is no System handle; the second test
    // keeps a pair with topic 0 out.
    if (systemAsked && system != 0) AddOnce(systemPairs, {record->hszService, system});
  }
  pairs.insert(pairs.end(), systemPairs.begin(), systemPairs.end());
  if (pairs.empty()) return;
  *replyHandle = dde::MakePairListHandle(slot, pairs);
}

}  // namespace ruzid::bridge
