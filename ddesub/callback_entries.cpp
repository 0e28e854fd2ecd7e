#include "ddesub/callback_entries.h"

#include "ddesub/advise_posts.h"
#include "ddesub/conversation_list.h"
#include "ddesub/handle_value.h"
#include "ddesub/handler_ref.h"
#include "ddesub/module_state.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {
namespace {

constexpr int32_t kRequestResultModulus = 1000000000;

// The types DDEML takes a data handle for: the handler's replyHandle.
bool AnswersWithData(UINT uType) {
  return uType == XTYP_REQUEST || uType == XTYP_ADVREQ || uType == XTYP_WILDCONNECT;
}

// The slot whose handler gets the event: the entry's own slot, or, when that
// slot is free, the lowest slot in use that has a handler.
SlotIndex ForwardingSlot(const ModuleState& state, SlotIndex entrySlot) {
  if (state.Slot(entrySlot).HasInstance()) return entrySlot;
  for (uint8_t i = 0; i < kSlotCount; ++i) {
    const InstanceSlot& slot = state.Slot(SlotIndex{i});
    if (slot.HasInstance() && slot.eventHandler != 0) return SlotIndex{i};
  }
  return entrySlot;
}

// True when a client slot in use connects to the service `hsz`.
bool ClientConnectsTo(const ModuleState& state, StringHandle hsz) {
  for (const InstanceSlot& slot : state.slots) {
    if (slot.HasInstance() && slot.role == DDESUB_ROLE_CLIENT && slot.hszService == hsz)
      return true;
  }
  return false;
}

}  // namespace

HDDEDATA HandleCallback(SlotIndex entrySlot, const CallbackEvent& event) {
  const auto [uType, uFmt, hconv, hsz1, hsz2, hdata, dwData1, dwData2] = event;
  ModuleState& state = State();
  // Taken first: the handler may give the slot back.
  const InstanceId instance = state.Slot(entrySlot).idInst;
  state.callbackSlot = entrySlot;
  state.replyResult = 0;
  state.serviceRegistered = 0;
  // A handler that sets no reply must not hand DDEML a handle it already took.
  if (AnswersWithData(uType)) state.replyHandle = 0;

  switch (uType) {
    case XTYP_CONNECT:
      if (state.Slot(state.currentSlot).hszService == state.Slot(entrySlot).hszService) {
        state.replyResult = 1;
      }
      break;
    case XTYP_CONNECT_CONFIRM: {
      state.replyResult = 1;
      // Only a server slot keeps the conversation it confirmed: a client
      // slot's conversation list or a free slot is no place for it.
      InstanceSlot& slot = state.Slot(entrySlot);
      if (slot.HasInstance() && slot.role == DDESUB_ROLE_SERVER) slot.conversation = ToField(hconv);
      break;
    }
    case XTYP_REGISTER:
      if (ClientConnectsTo(state, FromDdeml(hsz1))) state.serviceRegistered = 1;
      break;
    case XTYP_DISCONNECT:
      ForgetConversation(FromDdeml(hconv));
      break;
    default:
      break;
  }

  const SlotIndex target = ForwardingSlot(state, entrySlot);
  if (DdeSubEventHandler handler = ResolveHandler(state.Slot(target).eventHandler)) {
    state.moduleResult =
        handler(uType, uFmt, ToField(hconv), ToField(hsz1), ToField(hsz2), ToField(hdata),
                static_cast<uint32_t>(dwData1), static_cast<uint32_t>(dwData2),
                &state.serviceRegistered, &state.replyHandle, &state.replyResult);
  }

  HDDEDATA answer = nullptr;
  if (AnswersWithData(uType)) {
    state.moduleResult = state.replyResult % kRequestResultModulus;
    answer = FromField<HDDEDATA>(state.replyHandle);
  } else {
    answer = FromField<HDDEDATA>(static_cast<uint32_t>(state.replyResult));
  }
  NoteAdviseCall({ToDdeml(instance), uType, hconv, hsz1, hsz2, answer});
  return answer;
}

}  // namespace ruzid::ddesub

// The exported entries, one per slot; the slot's callback is its entry.
#define RUZID_DDESUB_CALLBACK_ENTRY(name, slot)                                             \
  extern "C" HDDEDATA CALLBACK name(UINT uType, UINT uFmt, HCONV hconv, HSZ hsz1, HSZ hsz2, \
                                    HDDEDATA hdata, ULONG_PTR dwData1, ULONG_PTR dwData2) { \
    return ruzid::ddesub::HandleCallback(                                                   \
        ruzid::ddesub::SlotIndex{slot},                                                     \
        {uType, uFmt, hconv, hsz1, hsz2, hdata, dwData1, dwData2});                         \
  }
RUZID_DDESUB_CALLBACK_ENTRY(DDECB01, 0)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB02, 1)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB03, 2)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB04, 3)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB05, 4)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB06, 5)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB07, 6)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB08, 7)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB09, 8)
RUZID_DDESUB_CALLBACK_ENTRY(DDECB10, 9)
#undef RUZID_DDESUB_CALLBACK_ENTRY

namespace ruzid::ddesub {

PFNCALLBACK CallbackEntry(SlotIndex index) {
  static constexpr PFNCALLBACK kEntries[kSlotCount] = {&DDECB01, &DDECB02, &DDECB03, &DDECB04,
                                                       &DDECB05, &DDECB06, &DDECB07, &DDECB08,
                                                       &DDECB09, &DDECB10};
  return Place(index) < kSlotCount ? kEntries[Place(index)] : nullptr;
}

}  // namespace ruzid::ddesub
