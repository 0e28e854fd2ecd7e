/*
 * Reads the state of the bridge and of DDESUB and aborts with a message at the first rule found
 * broken. CheckBridge runs CheckDdeSub first, then follows each record in the client and server
 * tables to the DDESUB slot it names and compares the two. CheckOpened and CheckOpenReport judge
 * one handle straight after an open, while CheckClosedDown expects that all conversations have
 * been closed. Under accounting that is not exact, the comparisons that a failed DdeUninitialize
 * would upset are left out or loosened.
 */
#include "tests/fuzz/invariants.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "bridge/module_state.h"
#include "ddesub/module_state.h"
#include "ruzid/bridge.h"

namespace ruzid::fuzz {
namespace {

[[noreturn]] void Broken(const char* what, int a, int b) {
  std::fprintf(stderr, "invariant broken: %s (%d, %d)\n", what, a, b);
  std::abort();
}

void Require(bool holds, const char* what, int a = 0, int b = 0) {
  if (!holds) Broken(what, a, b);
}

// An empty block passes without its length being looked at.
void CheckBlock(const bridge::ValueBlock& block, const char* what, int table, int item) {
  if (block.Empty()) return;
  Require(block.length <= block.capacity, what, table, item);
}

// The DDESUB role of a record's slot, by the record's side.
uint8_t RoleOf(bridge::Side side) {
  return side == bridge::Side::kClient ? DDESUB_ROLE_CLIENT : DDESUB_ROLE_SERVER;
}

}  // namespace

void CheckDdeSub(Accounting accounting) {
  const auto& s = ddesub::State();
  // This cap is tested before the early return, so it holds under either accounting; the count and
  // the shared instance are compared only under exact accounting.
  Require(s.instanceCount <= ddesub::kSlotCount, "instanceCount above 10", s.instanceCount);
  if (accounting != Accounting::kExact) return;
  int inUse = 0;
  for (int i = 0; i < ddesub::kSlotCount; ++i) {
    const auto& slot = s.slots[i];
    // A free slot may still hold a confirmed conversation: the callback
    // entry of a free slot records it all the same.
    if (!slot.HasInstance()) continue;
    ++inUse;
    Require(slot.idInst == s.sharedInst, "slot in use on another instance", i + 1);
  }
  Require(inUse == s.instanceCount, "instanceCount differs from the slots in use", inUse,
          s.instanceCount);
}

void CheckBridge(Accounting accounting) {
  CheckDdeSub(accounting);
  const auto& b = bridge::State();
  const auto& d = ddesub::State();
  // For each slot, the entry number of the record that claimed it, or 0 while unclaimed. Both
  // table walks share this array, so a client record and a server record on one slot are caught as
  // well.
  std::array<int, ddesub::kSlotCount> owner{};
  auto checkTable = [&](const bridge::ConversationTable& table, bridge::Side side, int tableId) {
    const uint8_t role = RoleOf(side);
    for (int i = 0; i < bridge::kTableSize; ++i) {
      const auto& record = table[i];
      if (!record) continue;
      // Table and 1-based position in one number for the message: the third server entry gives 2 *
      // 100 + 2 + 1 = 203. It is never 0, which lets owner use 0 for "unclaimed".
      const int entry = tableId * 100 + i + 1;
      Require(record->Kind() == side, "record in the wrong table", entry, RoleOf(record->Kind()));
      const uint32_t slot = ddesub::Field(record->slotNumber);
      // Slot numbers count from 1. The range has to be checked before the number indexes d.slots
      // on the next step.
      Require(slot >= 1 && slot <= ddesub::kSlotCount, "record without a slot", entry,
              static_cast<int>(slot));
      const auto& s = d.slots[slot - 1];
      if (accounting == Accounting::kExact) {
        Require(s.HasInstance(), "record's slot is not in use", entry, static_cast<int>(slot));
      } else {
        // After a failed DdeUninitialize a slot can be in use without an instance, so any field
        // still set is accepted here.
        Require(s.AnyFieldSet(), "record's slot is free", entry, static_cast<int>(slot));
      }
      Require(s.role == role, "record's slot has another role", entry, s.role);
      if (accounting == Accounting::kExact) {
        // Initialize makes a slot's name handles; the record keeps those.
        Require(record->hszTopic == s.hszTopic, "record's topic handle is not its slot's", entry,
                static_cast<int>(slot));
        Require(record->hszService == s.hszService, "record's service handle is not its slot's",
                entry, static_cast<int>(slot));
      }
      // If client entry 1 names slot 3, owner[2] becomes 101; a server entry 2 that also names
      // slot 3 then aborts with (101, 202).
      Require(owner[slot - 1] == 0, "two records share a slot", owner[slot - 1], entry);
      owner[slot - 1] = entry;
      if (side == bridge::Side::kClient) {
        // The count is checked against the array before it bounds the loop that indexes it.
        Require(record->itemCount <= record->Client().items.size(), "more client items than room",
                entry, record->itemCount);
        for (int k = 0; k < record->itemCount; ++k) {
          CheckBlock(record->Client().items[k].value, "advised value overruns its block", entry, k);
        }
      } else {
        Require(record->itemCount <= record->Server().items.size(), "more server items than room",
                entry, record->itemCount);
        for (int k = 0; k < record->itemCount; ++k) {
          const auto& item = record->Server().items[k];
          CheckBlock(item.value, "server value overruns its block", entry, k);
          if (!item.value.Empty()) {
            // A server's own value must fill its block exactly, while the poked value and the
            // command only have to fit.
            Require(item.value.length == item.value.capacity, "server value length is not its size",
                    entry, k);
          }
          CheckBlock(item.poked, "poked value overruns its block", entry, k);
        }
        CheckBlock(record->Server().execute, "command overruns its block", entry, 0);
      }
    }
  };
  checkTable(b.clientTable, bridge::Side::kClient, 1);
  checkTable(b.serverTable, bridge::Side::kServer, 2);
}

void CheckOpened(bool client, uint32_t handle) {
  const uint32_t base = client ? 1024 : 2048;
  // Handles outside the side's range, 0 included, are not judged. Inside it the index is handle -
  // base - 1, so client handle 1025 is entry 0.
  if (handle <= base || handle > base + bridge::kTableSize) return;
  const auto& b = bridge::State();
  const auto& entry = (client ? b.clientTable : b.serverTable)[handle - base - 1];
  Require(entry != nullptr, "an open returned the handle of no conversation",
          static_cast<int>(handle));
  Require(entry->Kind() == (client ? bridge::Side::kClient : bridge::Side::kServer),
          "an open returned the handle of another kind", static_cast<int>(handle),
          RoleOf(entry->Kind()));
}

void CheckOpenReport(bool client, uint32_t handle, uint16_t returnCode) {
  const uint32_t base = client ? 1024 : 2048;
  if (handle <= base || handle > base + bridge::kTableSize) return;
  const auto& entry =
      (client ? bridge::State().clientTable : bridge::State().serverTable)[handle - base - 1];
  const bridge::Side side = client ? bridge::Side::kClient : bridge::Side::kServer;
  // This function judges only the return code, so an entry that is missing or of the wrong kind, a
  // slot out of range, a free slot or another role all end it silently. CheckOpened and
  // CheckBridge report those states.
  if (entry == nullptr || entry->Kind() != side) return;
  const uint32_t slot = ddesub::Field(entry->slotNumber);
  if (slot < 1 || slot > ddesub::kSlotCount) return;
  const auto& s = ddesub::State().slots[slot - 1];
  // No accounting is passed in, so the looser AnyFieldSet test decides whether the slot is in use.
  if (!s.AnyFieldSet() || s.role != RoleOf(side)) return;
  Require(returnCode == RUZID_OK || returnCode == RUZID_HOST_REFUSED_ITEM,
          "an open of a conversation left open reported a failed step", static_cast<int>(handle),
          returnCode);
}

void CheckClosedDown(Accounting accounting) {
  const auto& b = bridge::State();
  for (int i = 0; i < bridge::kTableSize; ++i) {
    // The tables must be empty under either accounting; only the slot count below depends on it.
    Require(!b.clientTable[i], "client record outlives its conversation", i + 1);
    Require(!b.serverTable[i], "server record outlives its conversation", i + 1);
  }
  CheckDdeSub(accounting);
  if (accounting == Accounting::kExact) {
    Require(ddesub::State().instanceCount == 0, "slots still in use after closing all",
            ddesub::State().instanceCount);
  }
}

}  // namespace ruzid::fuzz
