// The lookups that the event handlers make over the conversation tables.
//
// Every search runs over table entries 1 to 32 in ascending order, skips free
// entries, and runs over a record's items 1 to itemCount in ascending order.
// Results are positions (table index, item number), never pointers: a caller
// that calls the host or DDESUB afterwards holds the record by a RecordRef
// made from the position, since a nested call may have closed it.
#ifndef RUZID_BRIDGE_SEARCHES_H_
#define RUZID_BRIDGE_SEARCHES_H_

#include <cstdint>
#include <optional>

#include "bridge/module_state.h"
#include "bridge/server_conversations.h"

namespace ruzid::bridge {

// A (record, item) pair: 0-based table index and 1-based item number.
struct ItemPosition {
  int table = 0;
  int item = 0;
};

// The first client record whose hConv equals `hconv`; none for no
// conversation, the hConv of a record whose conversation has ended.
std::optional<int> FindClientOfConversation(ddesub::ConversationHandle hconv);

// The next client record after `after` (from the start when nullopt) whose
// hszService equals `hszService`: the records that an unregistration or a
// registration of that service concerns.
std::optional<int> FindNextClientOfService(ddesub::StringHandle hszService,
                                           std::optional<int> after);

// An item of a client conversation as DDEML names it: the conversation and
// the item's string handle.
struct ConversationItem {
  ddesub::ConversationHandle hconv{};
  ddesub::StringHandle hszItem{};
};

// The next (client record, item) pair after `after` (from the start when
// nullopt) whose record's hConv equals the conversation of `named` and whose
// item's hszItem equals its item: the items that advise data of that
// conversation and item is for; none for no conversation. Resuming by position
// makes the walk follow the tables as they are at each step.
std::optional<ItemPosition> FindNextClientItem(const ConversationItem& named,
                                               std::optional<ItemPosition> after);

// The first (server record, item) pair whose record's hszService equals
// the names' (any service when they have none) and whose hszTopic equals theirs,
// and whose item's hszItem equals `hszItem`: the item that a request, an
// advise request or a poke on a conversation with those names reaches.
std::optional<ItemPosition> FindServerItem(const ConversationNames& names,
                                           ddesub::StringHandle hszItem);

// The first server record for which (hszService equals the names' or theirs
// is none) and (hszTopic equals the names' or theirs is the System topic's
// handle): the server that a connect, or an execute on a conversation with
// those names, reaches.
std::optional<int> FindServerServingTopic(const ConversationNames& names);

// The record at 0-based `index` of the client (server) table, or null.
ConversationRecord* ClientAt(int index);
ConversationRecord* ServerAt(int index);

// The number of items of `record` that can be read: itemCount, bounded by
// the room the record has for them.
int RegisteredItems(const ConversationRecord& record);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SEARCHES_H_
