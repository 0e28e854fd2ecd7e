#include "bridge/conversation_table.h"

namespace ruzid::bridge {
namespace {

Found<RecordRef> CheckHandle(uint32_t handle, ConversationTable& table, uint16_t base) {
  const std::optional<int> index = HandleIndex(handle, base);
  const RecordRef record = index ? RecordRef(table, *index) : RecordRef();
  // Made just now, a reference names a record exactly when it has an index:
  // no need to compare its generation.
  if (record.Index() < 0) return Found<RecordRef>::None(RUZID_BAD_HANDLE);
  return Found<RecordRef>::Of(record);
}

}  // namespace

Found<RecordRef> CheckClientHandle(uint32_t handle) {
  return CheckHandle(handle, State().clientTable, kClientHandleBase);
}

Found<RecordRef> CheckServerHandle(uint32_t handle) {
  return CheckHandle(handle, State().serverTable, kServerHandleBase);
}

// Reserves nothing: the same index comes back until that entry is filled.
std::optional<int> TakeFreeEntry(const ConversationTable& table) {
  for (int i = 0; i < kTableSize; ++i) {
    if (table[i] == nullptr) return i;
  }
  return std::nullopt;
}

}  // namespace ruzid::bridge
