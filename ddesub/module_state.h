// DDESUB's one block of module state, shared by the DDESUB entry and the ten
// callback entries. Everything runs on the thread of the DDEML instance and
// re-enters freely (an event handler may call DDESUB from inside a
// callback), so nothing here is locked.
#ifndef RUZID_DDESUB_MODULE_STATE_H_
#define RUZID_DDESUB_MODULE_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "ddesub/handle_value.h"
#include "ddesub/own_block.h"
#include "ddesub/startup.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {

inline constexpr int kSlotCount = DDESUB_MAX_SLOTS;

// The place of a slot in the table, 0 to 9: slot number n is index n - 1.
enum class SlotIndex : uint8_t {};

inline constexpr size_t Place(SlotIndex index) {
  return static_cast<size_t>(index);
}
// The slot number a block names the slot at `index` by.
inline constexpr uint8_t NumberOf(SlotIndex index) {
  return static_cast<uint8_t>(Place(index) + 1);
}

// One instance slot. All fields are zero while the slot is free.
// What a slot's `conversation` holds (conversation_list.h).
enum class ConvListKind : uint8_t {
  kSingleConversation = 0,  // an HCONV confirmed to the slot
  kDdemlList = 1,           // DDEML's HCONVLIST
  kOwnList = 2,             // a list of one kept by the library: the HCONV
};

struct InstanceSlot {
  InstanceId idInst = kNoInstance;  // copy of sharedInst; none marks the slot free for Initialize
  uint8_t role = 0;                 // role of the request that took the slot, stored unchanged
  uint32_t initFlags = 0;           // DdeInitializeA flags for that role
  PFNCALLBACK callback = nullptr;   // the slot's own entry, DDECB01 .. DDECB10
  uint32_t eventHandler = 0;        // ddesub_handler_ref value; 0: events are not forwarded
  StringHandle hszService = kNoString;  // server's service, or the service a client connects to
  StringHandle hszTopic = kNoString;
  uint32_t lastResult = 0;    // result of the last DdeNameService or transaction of the slot
  uint32_t conversation = 0;  // HCONVLIST when hasConvList is kDdemlList, else an HCONV
  ConvListKind hasConvList = ConvListKind::kSingleConversation;

  // `conversation` as the handle its kind says it holds.
  ConversationListHandle List() const { return ConversationListHandle{conversation}; }
  ConversationHandle Single() const { return ConversationHandle{conversation}; }

  // In use for Initialize and Uninitialize: it has an instance.
  bool HasInstance() const { return idInst != kNoInstance; }
  // Taken by Initialize and not given back yet (set before the slot has an
  // instance), so a slot given back twice is counted out once.
  bool IsTaken() const { return callback != nullptr; }
  // In use for the slot check: any field is set.
  bool AnyFieldSet() const;
  void Clear() { *this = InstanceSlot{}; }
};

struct ModuleState {
  uint16_t firstCall = 1;               // 1 until the start-up step has succeeded
  StartupValues startup{};              // kept, not used
  InstanceId sharedInst = kNoInstance;  // the one DDEML instance of every slot
  uint8_t instanceCount = 0;
  std::array<InstanceSlot, kSlotCount> slots{};  // slot number n is index n - 1
  SlotIndex currentSlot{};   // the slot named by the most recent call that named one
  SlotIndex callbackSlot{};  // the slot of the callback entry running

  // Reply fields of a forwarded event; their addresses go to the handler.
  uint8_t serviceRegistered = 0;
  uint32_t replyHandle = 0;
  int32_t replyResult = 0;

  int32_t moduleResult = 0;  // DDESUB's function result

  // The block of the running call and what its owner knows of it, when the
  // call came through the own-block entry (own_block.h); null otherwise.
  // Each call sets them for its duration and puts back the outer call's.
  const DdeSubRequest* ownBlock = nullptr;
  const BlockKnowledge* ownKnowledge = nullptr;

  InstanceSlot& Slot(SlotIndex index) { return slots[Place(index)]; }
  const InstanceSlot& Slot(SlotIndex index) const { return slots[Place(index)]; }
};

// The module's state, for the whole time the library is loaded: constant
// initialised, so it is there before any code of the process runs, and
// reached inline.
extern ModuleState g_moduleState;
inline ModuleState& State() {
  return g_moduleState;
}

// Puts the state back as it is at load. For tests and fuzzers only, together
// with ddeml_reset(); the library never calls it. The start-up routine
// installed for testing and the registered handler references are kept.
void ResetStateForTesting();

}  // namespace ruzid::ddesub

#endif  // RUZID_DDESUB_MODULE_STATE_H_
