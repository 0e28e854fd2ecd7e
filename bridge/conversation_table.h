// Handles and table entries of the client and server conversation tables.
#ifndef RUZID_BRIDGE_CONVERSATION_TABLE_H_
#define RUZID_BRIDGE_CONVERSATION_TABLE_H_

#include <cstdint>
#include <optional>

#include "bridge/module_state.h"
#include "bridge/outcome.h"
#include "ruzid/bridge.h"

namespace ruzid::bridge {

// The reference to the record that `handle` names in the client (server)
// table, or none with RUZID_BAD_HANDLE. Only the low 16 bits of the handle
// count: j = (handle & 0xFFFF) - 1024 in 16-bit arithmetic, valid for 1..32.
Found<RecordRef> CheckClientHandle(uint32_t handle);
Found<RecordRef> CheckServerHandle(uint32_t handle);

// The index (0-based) of the lowest free entry of `table`, or nullopt.
std::optional<int> TakeFreeEntry(const ConversationTable& table);

// The 0-based table index that `handle` names against `base` (1024 client,
// 2048 server) by the same 16-bit rule, or nullopt when it names no entry
// 1..32. Says nothing about whether the entry is in use.
std::optional<int> HandleIndex(uint32_t handle, uint16_t base);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_CONVERSATION_TABLE_H_
