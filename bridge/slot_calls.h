// DDESUB calls made for one conversation's instance slot. DDE events handled
// inside any call change the work block, so each of these sets the slot, the
// role and the name fields the function reads immediately before its call.
#ifndef RUZID_BRIDGE_SLOT_CALLS_H_
#define RUZID_BRIDGE_SLOT_CALLS_H_

#include <array>
#include <cstdint>

#include "bridge/conversation.h"

namespace ruzid::bridge {

// Sets the work block's slotNumber to `slot` and its role to `role`
// (DDESUB_ROLE_CLIENT or DDESUB_ROLE_SERVER).
void SelectSlot(uint8_t role, uint32_t slot);

// Calls DDESUB `function` for the item `name` of the conversation in `slot`,
// with the name in the role's item field (clientItem or serverItem).
void CallForItem(uint16_t function, uint8_t role, uint32_t slot,
                 const std::array<uint8_t, 256>& name);

// Frees the string handles of the record's topic and then its service name
// in `slot`, through the role's name fields. The names are copied first: a
// DDE event handled inside the first call may close the record.
void FreeNameHandles(uint8_t role, uint32_t slot, const ConversationRecord& record);

// FreeNameHandles, then Uninitialize gives `slot` back: undoes what a
// successful Initialize made for a conversation that is not opened after all.
void ReleaseSlot(uint8_t role, uint32_t slot, const ConversationRecord& record);

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_SLOT_CALLS_H_
