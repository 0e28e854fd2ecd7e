#include "bridge/conversation_table.h"

namespace ruzid::bridge {
namespace {

Found<RecordRef> CheckHandle(uint32_t handle, ConversationTable& table, uint16_t base) {
  const std::optional<int> index = HandleIndex(handle, base);
  const RecordRef record = index ? RecordRef(table, *index) : RecordRef();
  if (!record) return Found<RecordRef>::None(RUZID_BAD_HANDLE);
  return Found<RecordRef>::Of(record);
}

}  // namespace

std::optional<int> HandleIndex(uint32_t handle, uint16_t base) {
  const uint16_t j = static_cast<uint16_t>(static_cast<uint16_t>(handle & 0xFFFFu) - base);
  if (j == 0 || j > kTableSize) return std::nullopt;
  return j - 1;
}

Found<RecordRef> CheckClientHandle(uint32_t handle) {
  return CheckHandle(handle, State().clientTable, kClientHandleBase);
}

Found<RecordRef> CheckServerHandle(uint32_t handle) {
  return CheckHandle(handle, State().serverTable, kServerHandleBase);
}

std::optional<int> TakeFreeEntry(const ConversationTable& table) {
  for (int i = 0; i < kTableSize; ++i) {
    if (table[i] == nullptr) return i;
  }
  return std::nullopt;
}

}  // namespace ruzid::bridge
