/*
 * Finds records and items by walking the client and server tables, comparing handles and never
 * text. The walks read the tables through ClientAt and ServerAt, which give null for a free entry
 * or an index out of range. Nothing here changes a table or calls the host or DDESUB, so the
 * records stay put during one search. The two FindNext searches keep no cursor of their own: the
 * caller passes the last result back to go on.
 */
#include "bridge/searches.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace ruzid::bridge {

ConversationRecord* ClientAt(int index) {
  if (index < 0 || index >= kTableSize) return nullptr;
  return State().clientTable[static_cast<size_t>(index)].Get();
}

ConversationRecord* ServerAt(int index) {
  if (index < 0 || index >= kTableSize) return nullptr;
  return State().serverTable[static_cast<size_t>(index)].Get();
}

namespace {

// The number of items that can be read of a record with `itemCount` items
// registered in `items`.
template <typename Item>
int Registered(uint16_t itemCount, const std::vector<Item>& items) {
  // The smaller number wins, so an itemCount of 5 over a vector of 3 gives 3, and indexing with
  // item - 1 stays inside the vector.
  return static_cast<int>(std::min<size_t>(itemCount, items.size()));
}

}  // namespace

int RegisteredItems(const ConversationRecord& record) {
  return std::visit([&](const auto& part) { return Registered(record.itemCount, part.items); },
                    record.part);
}

std::optional<int> FindClientOfConversation(ddesub::ConversationHandle hconv) {
  // Without this test, asking for no conversation would match the first record whose own
  // conversation has ended.
  if (hconv == ddesub::kNoConversation) return std::nullopt;
  for (int i = 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ClientAt(i);
    if (record != nullptr && record->Client().hConv == hconv) return i;
  }
  return std::nullopt;
}

std::optional<int> FindNextClientOfService(ddesub::StringHandle hszService,
                                           std::optional<int> after) {
  // After index 4 the walk goes on at 5; after 31 it starts at 32 and ends at once with no match.
  for (int i = after ? *after + 1 : 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ClientAt(i);
    if (record != nullptr && record->hszService == hszService) return i;
  }
  return std::nullopt;
}

std::optional<ItemPosition> FindNextClientItem(const ConversationItem& named,
                                               std::optional<ItemPosition> after) {
  const ddesub::ConversationHandle hconv = named.hconv;
  const ddesub::StringHandle hszItem = named.hszItem;
  if (hconv == ddesub::kNoConversation) return std::nullopt;
  int table = after ? after->table : 0;
  // Resuming after table 3, item 2 starts at table 3, item 3. The loop's step puts item back to 1,
  // so later tables are searched from their first item.
  int item = after ? after->item + 1 : 1;
  for (; table < kTableSize; ++table, item = 1) {
    const ConversationRecord* record = ClientAt(table);
    if (record == nullptr) continue;
    const ClientPart& client = record->Client();
    if (client.hConv != hconv) continue;
    const int count = Registered(record->itemCount, client.items);
    for (; item <= count; ++item) {
      if (client.items[static_cast<size_t>(item - 1)].hszItem == hszItem) {
        return ItemPosition{table, item};
      }
    }
  }
  return std::nullopt;
}

std::optional<ItemPosition> FindServerItem(const ConversationNames& names,
                                           ddesub::StringHandle hszItem) {
  for (int table = 0; table < kTableSize; ++table) {
    const ConversationRecord* record = ServerAt(table);
    if (record == nullptr || record->hszTopic != names.hszTopic) continue;
    // Only the service may be left open here. The topic has to be equal, the System topic
    // included, which is why AnswerDataRequest tests for that topic itself after a miss.
    if (names.hszService != ddesub::kNoString && record->hszService != names.hszService) continue;
    const ServerPart& server = record->Server();
    const int count = Registered(record->itemCount, server.items);
    for (int item = 1; item <= count; ++item) {
      if (server.items[static_cast<size_t>(item - 1)].hszItem == hszItem) {
        return ItemPosition{table, item};
      }
    }
  }
  return std::nullopt;
}

std::optional<int> FindServerServingTopic(const ConversationNames& names) {
  const ddesub::StringHandle system = State().hszSystemTopic;
  const ddesub::StringHandle hszService = names.hszService;
  const ddesub::StringHandle hszTopic = names.hszTopic;
  for (int i = 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ServerAt(i);
    if (record == nullptr) continue;
    const bool serviceMatches = hszService == ddesub::kNoString || record->hszService == hszService;
    // A record answers for the System topic whatever its own topic is, so the lowest entry with a
    // fitting service is taken. The test of system keeps a missing topic from counting as System
    // while that handle does not exist.
    const bool topicMatches =
        record->hszTopic == hszTopic || (system != ddesub::kNoString && hszTopic == system);
    if (serviceMatches && topicMatches) return i;
  }
  return std::nullopt;
}

}  // namespace ruzid::bridge
