/*
 * Fills the module's one shared work block and calls DDESUB with it. Each sequence selects slot
 * and role anew before every call instead of relying on what the previous call left there.
 */
#include "bridge/slot_calls.h"

#include "bridge/dde_call.h"
#include "bridge/item_data.h"
#include "bridge/module_state.h"
#include "ruzid/ddesub.h"

namespace ruzid::bridge {

void SelectSlot(uint8_t role, uint32_t slot) {
  DdeSubRequest& work = State().work;
  // The field is one byte wide, so only the low 8 bits of the slot number reach DDESUB.
  work.slotNumber = static_cast<uint8_t>(slot);
  work.role = role;
}

void CallForItem(uint16_t function, uint8_t role, uint32_t slot,
                 const std::array<uint8_t, 256>& name) {
  DdeSubRequest& work = State().work;
  SelectSlot(role, slot);
  FillName(role == DDESUB_ROLE_CLIENT ? work.clientItem : work.serverItem, name);
  CallDdeSub(function);
}

void FreeNameHandles(uint8_t role, uint32_t slot, const ConversationRecord& record) {
  DdeSubRequest& work = State().work;
  const bool client = role == DDESUB_ROLE_CLIENT;
  const std::array<uint8_t, 256> topic = record.topicName;
  const std::array<uint8_t, 32> service = record.serviceName;
  SelectSlot(role, slot);
  FillName(client ? work.clientTopic : work.serverTopic, topic);
  CallDdeSub(DDESUB_FREE_TOPIC_HANDLE);
  SelectSlot(role, slot);
  FillServiceName(client ? work.clientService : work.serverService, service);
  CallDdeSub(DDESUB_FREE_SERVICE_HANDLE);
}

void ReleaseSlot(uint8_t role, uint32_t slot, const ConversationRecord& record) {
  // The name handles go first, while the slot's instance still exists; they belong to it and
  // cannot be freed through it after Uninitialize.
  FreeNameHandles(role, slot, record);
  SelectSlot(role, slot);
  CallDdeSub(DDESUB_UNINITIALIZE);
}

}  // namespace ruzid::bridge
