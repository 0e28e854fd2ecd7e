// The data moves shared by every operation: item lookup, the data loop,
// delivering values into caller buffers, and filling the 255-byte name
// fields of the DDESUB block.
#ifndef RUZID_BRIDGE_ITEM_DATA_H_
#define RUZID_BRIDGE_ITEM_DATA_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bridge/call.h"
#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// True when bytes 1 to 255 of `name` all equal byte 0.
bool RestOfNameIs(const uint8_t* name, uint8_t first);

// True when all 256 bytes of an item name are spaces, or all are zero bytes.
// Inline: most names are told apart by their first byte.
inline bool IsBlankName(const uint8_t* name) {
  const uint8_t first = name[0];
  return (first == ' ' || first == 0) && RestOfNameIs(name, first);
}
inline bool IsBlankName(const char (&name)[256]) {
  return IsBlankName(reinterpret_cast<const uint8_t*>(name));
}
inline bool IsBlankName(const std::array<uint8_t, 256>& name) {
  return IsBlankName(name.data());
}

// For item-table entry `entry`, the 1-based number of the record's item with
// the same 256-byte name, or none: blank name (RUZID_OK) or unknown name
// (RUZID_UNKNOWN_ITEM).
Found<int> LookupItem(const ConversationRecord& record, const ItemEntry& entry);

// Where a step of the data loop is: the 0-based entry of the item table
// (and of the buffers) and the 1-based number of the record's item it names.
struct DataPosition {
  int entry = 0;
  int item = 0;
};

// The 1-based number of the record's first item named `name` (either side);
// 0 when none is.
int FindRecordItem(const ConversationRecord& record, const char (&name)[256]);

// The item that entry `entry` (0-based) of the call's item table names in
// `record`, for the data loop: its 1-based number, or 0 when the loop ends
// there, with `why` set to the code that says why (a missing buffer or item
// table, an unknown name) or left alone for a blank name. The record keeps
// the item found for the entry, to be compared first next time. Inlined
// into each loop: it is most of the loop's own work.
[[gnu::always_inline]] inline int FindDataItem(const Call& call, ConversationRecord& record,
                                               uint32_t entry, BridgeCode& why) {
  const ItemEntry* const items = call.Items();
  if (items == nullptr || call.buffers[entry] == nullptr) {
    why = BridgeCode::RUZID_MISSING_PARAMETER;
    return 0;
  }
  // LookupItem's steps, taken here so that the loop builds no Found per
  // item: a blank name ends the loop with nothing wrong.
  const ItemEntry& named = items[entry];
  if (IsBlankName(named.itemName)) return 0;
  // The item found last time mostly has the name still: it is compared
  // here, and only a different name is looked for among all the items. It
  // was the first found with its name, and registered items keep their
  // names, so when it has the name no item before it has.
  uint16_t& lastFound = record.lastFound[entry];
  const uint8_t* guessed = record.RegisteredItemName(lastFound);
  if (guessed != nullptr && std::memcmp(guessed, named.itemName, 256) == 0) return lastFound;
  const int item = FindRecordItem(record, named.itemName);
  if (item == 0) {
    why = BridgeCode::RUZID_UNKNOWN_ITEM;
    return 0;
  }
  lastFound = static_cast<uint16_t>(item);
  return item;
}

// The loop of every data operation on `record`, the conversation that the
// request's handle names, already checked: for entries 1.. while <= count,
// <= itemCount and <= 6, stopping where FindDataItem finds no item; `step`
// is called as step(ConversationRecord& record, DataPosition position). The
// outcome's count is the number of entries handled. A step may call the
// host or DDESUB and so close the record: the loop asks its RecordRef
// before every further step and stops when the record is gone, and a step
// touches the record only before such a call. A template, so that each
// operation's step is compiled into its loop.
// `first` is what `record` names at the start, already asked for.
template <typename Step>
Outcome RunDataLoop(const Call& call, const RecordRef& record, ConversationRecord* first,
                    Step&& step) {
  // A copy first: the request is packed, and std::min binds references.
  const uint32_t count = call.request.count;
  const uint32_t last = std::min<uint32_t>(count, kMaxDataItems);
  Outcome outcome;
  uint32_t done = 0;
  ConversationRecord* at = first;
  while (done < last && at != nullptr && done < at->itemCount) {
    const int item = FindDataItem(call, *at, done, outcome.code);
    if (item == 0) break;
    step(*at, DataPosition{static_cast<int>(done), item});
    // Between two asks only the step may have closed the record.
    if (++done < last) at = record.Get();
  }
  outcome.count = done;
  return outcome;
}
template <typename Step>
Outcome RunDataLoop(const Call& call, const RecordRef& record, Step&& step) {
  return RunDataLoop(call, record, record.Get(), step);
}

// Buffer `entry` (0-based) of the call, null when omitted.
inline uint8_t* CallBuffer(const Call& call, int entry) {
  return static_cast<uint8_t*>(call.buffers[static_cast<size_t>(entry)]);
}

// Delivers `length` bytes of `source` into `buffer`, the entry's buffer:
// n = min(itemValue, length); when n > 0 copies n bytes and fills the buffer
// with spaces to itemValue bytes; sets itemValue to n.
void DeliverValue(ItemEntry& entry, uint8_t* buffer, const uint8_t* source, uint32_t length);

// Fills a 255-byte name field of the work block: a 32-byte service name and
// 223 spaces, or the first 255 bytes of a 256-byte topic or item name.
void FillServiceName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 32>& name);
void FillName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 256>& name);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_ITEM_DATA_H_
