// Handles and table entries of the client and server conversation tables.
#ifndef RUZID_BRIDGE_CONVERSATION_TABLE_H_
#define RUZID_BRIDGE_CONVERSATION_TABLE_H_

#include <cstdint>
#include <optional>

#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// The 0-based table index that `handle` names against `base` (1024 client,
// 2048 server) by the same 16-bit rule, or nullopt when it names no entry
// 1..32. Says nothing about whether the entry is in use.
inline std::optional<int> HandleIndex(uint32_t handle, uint16_t base) {
  const uint16_t j = static_cast<uint16_t>(static_cast<uint16_t>(handle & 0xFFFFu) - base);
  if (j == 0 || j > kTableSize) return std::nullopt;
  return j - 1;
}

// The reference to the record that `handle` names in the client (server)
// table, or none with RUZID_BAD_HANDLE. Only the low 16 bits of the handle
// count: j = (handle & 0xFFFF) - 1024 in 16-bit arithmetic, valid for 1..32.
Found<RecordRef> CheckClientHandle(uint32_t handle);
Found<RecordRef> CheckServerHandle(uint32_t handle);

// The record that `handle` names in the table of `side`, for a data
// operation, when it is a record of that side: a reference to it; otherwise
// a reference to no record, with `why` set to RUZID_BAD_HANDLE or
// RUZID_WRONG_KIND. Inline: every data operation starts with it.
[[gnu::always_inline]] inline RecordRef RecordForData(uint32_t handle, Side side, BridgeCode& why) {
  const bool client = side == Side::kClient;
  const std::optional<int> index =
      HandleIndex(handle, client ? kClientHandleBase : kServerHandleBase);
  if (!index) {
    why = BridgeCode::RUZID_BAD_HANDLE;
    return {};
  }
  const RecordRef record(client ? State().clientTable : State().serverTable, *index);
  const ConversationRecord* named = record.Get();
  if (named == nullptr || named->Kind() != side) {
    why = named == nullptr ? BridgeCode::RUZID_BAD_HANDLE : BridgeCode::RUZID_WRONG_KIND;
    return {};
  }
  return record;
}

// The index (0-based) of the lowest free entry of `table`, or nullopt.
std::optional<int> TakeFreeEntry(const ConversationTable& table);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_TABLE_H_
