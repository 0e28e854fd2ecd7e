/*
 * Matches the names in a caller's item table against the items registered in a conversation
 * record, and moves values and names into fixed-width fields. Lookups yield 1-based item numbers,
 * so 0 is free to mean not found. Names are compared as raw bytes over their full width, padding
 * included, so case and padding both count.
 */
#include "bridge/item_data.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <variant>

#include "bridge/conversation_table.h"

namespace ruzid::bridge {
namespace {

uint64_t WordAt(const void* bytes) {
  // Copied bytewise because a name need not be aligned for a 64-bit read; byte order is
  // irrelevant, as words are only tested for equality.
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Names that differ mostly differ in their first or their last 8 bytes
// (a numbered name padded to the full width), so those are compared inline
// before the bytes between.
bool SameName(const uint8_t* candidate, const char* name, uint64_t head, uint64_t tail) {
  return WordAt(candidate) == head && WordAt(candidate + 248) == tail &&
         std::memcmp(candidate + 8, name + 8, 240) == 0;
}

// The 1-based number of the first registered item named `name`, or 0.
template <typename Item>
int FindItem(const std::vector<Item>& items, uint16_t itemCount, const char* name) {
  // The smaller of the two bounds keeps the scan inside the vector if itemCount exceeds its size.
  const size_t n = std::min<size_t>(itemCount, items.size());
  const uint64_t head = WordAt(name);
  const uint64_t tail = WordAt(name + 248);
  for (size_t k = 0; k < n; ++k) {
    if (SameName(items[k].itemName.data(), name, head, tail)) return static_cast<int>(k + 1);
  }
  return 0;
}

}  // namespace

int FindRecordItem(const ConversationRecord& record, const char (&name)[256]) {
  const ClientPart* client = std::get_if<ClientPart>(&record.part);
  return client != nullptr ? FindItem(client->items, record.itemCount, name)
                           : FindItem(record.Server().items, record.itemCount, name);
}

bool RestOfNameIs(const uint8_t* name, uint8_t first) {
  return std::all_of(name + 1, name + 256, [first](uint8_t b) { return b == first; });
}

Found<int> LookupItem(const ConversationRecord& record, const ItemEntry& entry) {
  if (IsBlankName(entry.itemName)) return {};
  const int found = FindRecordItem(record, entry.itemName);
  if (found == 0) return Found<int>::None(BridgeCode::RUZID_UNKNOWN_ITEM);
  return Found<int>::Of(found);
}

// FindDataItem indexes lastFound by item-table entry, so each entry the data loop can reach needs
// a slot.
static_assert(std::tuple_size_v<decltype(ConversationRecord::lastFound)> == kMaxDataItems);

void DeliverValue(ItemEntry& entry, uint8_t* buffer, const uint8_t* source, uint32_t length) {
  // Read before itemValue is overwritten: it comes in as the buffer's capacity and leaves as the
  // delivered length. With itemValue 10 and length 4, 4 bytes and 6 spaces are written and
  // itemValue becomes 4.
  const uint32_t room = entry.itemValue;
  const uint32_t n = std::min(room, source == nullptr ? 0u : length);
  if (n != 0 && buffer != nullptr) {
    std::memcpy(buffer, source, n);
    std::memset(buffer + n, ' ', room - n);
  }
  entry.itemValue = buffer != nullptr ? n : 0;
}

void FillServiceName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 32>& name) {
  std::memcpy(field, name.data(), name.size());
  std::memset(field + name.size(), ' ', DDESUB_NAME_SIZE - name.size());
}

void FillName(char (&field)[DDESUB_NAME_SIZE], const std::array<uint8_t, 256>& name) {
  std::memcpy(field, name.data(), DDESUB_NAME_SIZE);
}

}  // namespace ruzid::bridge
