/*
 * Builds the answers to DDE data requests and wildcard connects from the server table. A data
 * request is looked up as a registered item first and answered with its stored value; only after a
 * miss, and only on the System topic, does it become a list of the served topics. A wildcard
 * connect is answered with the service and topic pairs that fit it. The bytes or pairs are handed
 * to a dde:: call that makes the handle, and kNoData is returned when there is nothing to offer.
 */
#include "bridge/server_answers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bridge/ddesub_calls.h"
#include "bridge/module_state.h"
#include "bridge/searches.h"

namespace ruzid::bridge {
namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kTab = 0x09;
constexpr char kSystemTopic[] = "System";

// Every topic with its TAB, then "System", fits the data area.
constexpr size_t kTopicListSize = size_t{kTableSize} * 257 + sizeof(kSystemTopic);
// 32 entries of 257 bytes and 7 for the last word make 8231 bytes.
static_assert(kTopicListSize <= DDESUB_DATA_SIZE);

}  // namespace

ddesub::DataHandle AnswerDataRequest(const ConversationNames& names, ddesub::StringHandle hszItem) {
  ModuleState& state = State();
  const std::optional<ItemPosition> found = FindServerItem(names, hszItem);
  if (!found) {
    if (state.hszSystemTopic != ddesub::kNoString && names.hszTopic == state.hszSystemTopic) {
      return AnswerTopicList(hszItem);
    }
    return ddesub::kNoData;
  }

  // Nothing that could close the record runs between the search and these reads, so the position
  // still holds and ServerAt does not give null.
  const ConversationRecord& record = *ServerAt(found->table);
  const ServerItem& item = record.Server().items[static_cast<size_t>(found->item - 1)];
  const ValueBlock& value = item.value;
  // The smaller of length and capacity keeps the read inside the block; 0 stands for a value never
  // given or dropped.
  const uint32_t stored = value.Empty() ? 0 : std::min(value.length, value.capacity);
  // A value longer than the area goes out as its first 16384 bytes, the last
  // of which the data handle turns into the zero byte. A value never given
  // is answered with one space.
  return stored != 0 ? dde::MakeDataHandle(dde::ItemOf(record, item), value.bytes.get(), stored)
                     : dde::MakeDataHandle(dde::ItemOf(record, item), &kSpace, 1);
}

ddesub::DataHandle AnswerTopicList(ddesub::StringHandle hszItem) {
  std::array<uint8_t, kTopicListSize> list;
  const ConversationRecord* first = nullptr;
  size_t p = 0;  // 0-based write position
  for (int i = 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ServerAt(i);
    if (record == nullptr) continue;
    if (first == nullptr) first = record;
    // A topic ends at its first space or zero byte; a name without either
    // ends where the padding of the area begins.
    const auto& name = record->topicName;
    const auto cut =
        std::find_if(name.begin(), name.end(), [](uint8_t c) { return c == kSpace || c == 0; });
    const size_t length = static_cast<size_t>(cut - name.begin());
    std::memcpy(list.data() + p, name.data(), length);
    p += length;
    list[p++] = kTab;
  }
  if (first == nullptr) {
    return ddesub::kNoData;
  }
  // The literal's zero byte is left out: topics A and B give A, TAB, B, TAB, System, which is 10
  // bytes.
  const size_t systemLength = sizeof(kSystemTopic) - 1;
  std::memcpy(list.data() + p, kSystemTopic, systemLength);
  p += systemLength;
  return dde::MakeDataHandle({first->slotNumber, hszItem}, list.data(), static_cast<uint32_t>(p));
}

namespace {

bool Matches(ddesub::StringHandle asked, ddesub::StringHandle served) {
  return asked == ddesub::kNoString || asked == served;
}

// Servers may share both names, and such a pair is offered once, at the place where it was first
// met.
void AddOnce(std::vector<ConversationNames>& pairs, const ConversationNames& pair) {
  const auto same = [&](const ConversationNames& p) {
    return p.hszService == pair.hszService && p.hszTopic == pair.hszTopic;
  };
  if (std::none_of(pairs.begin(), pairs.end(), same)) pairs.push_back(pair);
}

}  // namespace

ddesub::DataHandle AnswerWildConnect(const ConversationNames& asked) {
  const ddesub::StringHandle system = State().hszSystemTopic;
  const bool systemAsked = asked.hszTopic == ddesub::kNoString ||
                           (system != ddesub::kNoString && asked.hszTopic == system);
  std::vector<ConversationNames> pairs;
  std::vector<ConversationNames> systemPairs;
  ddesub::SlotNumber slot = ddesub::kNoSlot;
  for (int i = 0; i < kTableSize; ++i) {
    const ConversationRecord* record = ServerAt(i);
    if (record == nullptr || !Matches(asked.hszService, record->hszService)) continue;
    // Taken from the first record whose service fits, even when its topic does not, because that
    // record may still add a System pair below.
    if (slot == ddesub::kNoSlot) slot = record->slotNumber;
    if (Matches(asked.hszTopic, record->hszTopic)) {
      AddOnce(pairs, {record->hszService, record->hszTopic});
    }
    if (systemAsked && system != ddesub::kNoString)
      AddOnce(systemPairs, {record->hszService, system});
  }
  // System pairs go after the servers' own. With the System handle made, one service serving
  // topics A and B and asked without a topic is answered A, B, System; AddOnce keeps the last from
  // appearing twice.
  pairs.insert(pairs.end(), systemPairs.begin(), systemPairs.end());
  if (pairs.empty()) return ddesub::kNoData;
  return dde::MakePairListHandle(slot, pairs);
}

}  // namespace ruzid::bridge
