#include "bridge/data_reply.h"

#include <algorithm>
#include <cstring>

#include "bridge/dde_call.h"
#include "bridge/module_state.h"
#include "bridge/searches.h"

namespace ruzid::bridge {
namespace {

constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kTab = 0x09;
constexpr char kSystemTopic[] = "System";

// Every topic with its TAB, then "System", fits the data area.
static_assert(kTableSize * 257 + sizeof(kSystemTopic) <= DDESUB_DATA_SIZE);

void MakeReplyHandle(uint32_t* replyHandle) {
  CallDdeSub(DDESUB_CREATE_DATA_HANDLE);
  *replyHandle = State().work.hData;
}

}  // namespace

void AnswerDataRequest(uint32_t hszTopic, uint32_t hszItem, uint32_t* replyHandle) {
  ModuleState& state = State();
  const std::optional<ItemPosition> found = FindServerItem(hszTopic, hszItem);
  if (!found) {
    if (state.hszSystemTopic != 0 && hszTopic == state.hszSystemTopic) {
      AnswerTopicList(hszItem, replyHandle);
      return;
    }
    *replyHandle = 0;
    return;
  }

  const ConversationRecord& record = *ServerAt(found->table);
  const ServerItem& item = record.serverItems[static_cast<size_t>(found->item - 1)];
  DdeSubRequest& work = state.work;
  work.slotNumber = static_cast<uint8_t>(record.slotNumber);
  work.role = DDESUB_ROLE_SERVER;
  work.hszServerTopic = record.hszTopic;
  work.hszServerItem = item.hszItem;

  const ValueBlock& value = item.value;
  const uint32_t stored = value.empty() ? 0 : std::min(value.length, value.capacity);
  if (stored != 0) {
    // The area holds 16384 bytes; a longer value goes out as its first
    // 16384, the last of which the data handle turns into the zero byte.
    // Only the value itself is written: making the data handle zero-fills
    // the area from the end of the text on, over any padding put here.
    const uint32_t n = std::min<uint32_t>(stored, DDESUB_DATA_SIZE);
    std::memcpy(work.data, value.bytes.get(), n);
    ddesub_set_data_length(&work, n);
  } else {
    // Never given a value: answered with one space.
    work.data[0] = kSpace;
    ddesub_set_data_length(&work, 1);
  }
  MakeReplyHandle(replyHandle);
}

void AnswerTopicList(uint32_t hszItem, uint32_t* replyHandle) {
  ModuleState& state = State();
  DdeSubRequest& work = state.work;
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
    std::memcpy(work.data + p, name.data(), length);
    p += length;
    work.data[p++] = kTab;
  }
  if (first == nullptr) {
    *replyHandle = 0;
    return;
  }
  const size_t systemLength = sizeof(kSystemTopic) - 1;
  std::memcpy(work.data + p, kSystemTopic, systemLength);
  p += systemLength;
  // No padding: making the data handle zero-fills the area from here on.
  ddesub_set_data_length(&work, static_cast<uint32_t>(p));

  work.slotNumber = static_cast<uint8_t>(first->slotNumber);
  work.hszServerItem = hszItem;
  MakeReplyHandle(replyHandle);
}

}  // namespace ruzid::bridge
