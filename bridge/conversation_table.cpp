#include "bridge/conversation_table.h"

namespace ruzid::bridge {
namespace {

ConversationRecord* CheckHandle(BridgeRequest& request, const ConversationTable& table,
                                uint16_t base) {
  const std::optional<int> index = HandleIndex(request.handle, base);
  ConversationRecord* record = index ? table[*index].Get() : nullptr;
  if (record == nullptr) request.returnCode = RUZID_BAD_HANDLE;
  return record;
}

}  // namespace

std::optional<int> HandleIndex(uint32_t handle, uint16_t base) {
  const uint16_t j = static_cast<uint16_t>(static_cast<uint16_t>(handle & 0xFFFFu) - base);
  if (j == 0 || j > kTableSize) return std::nullopt;
  return j - 1;
}

ConversationRecord* CheckClientHandle(BridgeRequest& request) {
  return CheckHandle(request, State().clientTable, kClientHandleBase);
}

ConversationRecord* CheckServerHandle(BridgeRequest& request) {
  return CheckHandle(request, State().serverTable, kServerHandleBase);
}

std::optional<int> TakeFreeEntry(const ConversationTable& table) {
  for (int i = 0; i < kTableSize; ++i) {
    if (table[i] == nullptr) return i;
  }
  return std::nullopt;
}

}  // namespace ruzid::bridge
