// Taking and releasing instance slots on the one shared DDEML instance.
#include <cstdio>

#include "ddesub/advise_posts.h"
#include "ddesub/callback_entries.h"
#include "ddesub/conversation_list.h"
#include "ddesub/functions.h"
#include "ddesub/handle_value.h"
#include "ddesub/module_state.h"
#include "ddesub/shared_steps.h"
#include "ddesub/slot_check.h"
#include "ruzid/dde.h"

namespace ruzid::ddesub {
namespace {

constexpr uint32_t kClientFlags = APPCMD_CLIENTONLY;
constexpr uint32_t kServerFlags = CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;

void ReportCount(DdeSubRequest& request) {
  request.maxInstances = kSlotCount;
  request.instanceCount = State().instanceCount;
}

// Clears the request's three handle fields of `role`.
void ClearRoleHandles(DdeSubRequest& request, uint8_t role) {
  if (role == DDESUB_ROLE_SERVER) {
    request.hszServerService = request.hszServerTopic = request.hszServerItem = 0;
  } else if (role == DDESUB_ROLE_CLIENT) {
    request.hszClientService = request.hszClientTopic = request.hszClientItem = 0;
  }
}

// Gives the slot back; the last slot in use ends the shared instance. The
// slot is counted out and the instance forgotten before DdeUninitialize:
// partners' callbacks run inside it, and a slot they take then must get an
// instance of its own rather than join the one that is ending. A failed end
// gives the slot back all the same, so no slot is left without an instance.
Outcome ReleaseSlot(DdeSubRequest& request, SlotIndex index) {
  ModuleState& state = State();
  MakeCurrent(index);
  const bool last = state.instanceCount == 1;
  const InstanceId inst = state.sharedInst;
  // A nested call may already have released this slot; count it once.
  if (state.Slot(index).IsTaken() && state.instanceCount > 0) --state.instanceCount;
  state.Slot(index).Clear();
  const uint8_t count = state.instanceCount;
  if (last) state.sharedInst = kNoInstance;
  const bool ended = !last || DdeUninitialize(ToDdeml(inst)) != FALSE;
  if (last) ForgetAdviseLinks(ToDdeml(inst));
  request.slotNumber = 0;
  request.maxInstances = kSlotCount;
  request.instanceCount = count;
  ClearRoleHandles(request, request.role);
  return ended ? Outcome::Done() : Outcome::Failed(DdeSubCode::DDESUB_RC_NO_SLOT);
}

// True when a server slot in use other than `index` has the service `hsz`.
bool OtherServerHas(const ModuleState& state, SlotIndex index, StringHandle hsz) {
  for (uint8_t i = 0; i < kSlotCount; ++i) {
    const InstanceSlot& slot = state.Slot(SlotIndex{i});
    if (SlotIndex{i} != index && slot.HasInstance() && slot.role == DDESUB_ROLE_SERVER &&
        slot.hszService == hsz)
      return true;
  }
  return false;
}

Outcome InitializeServer(DdeSubRequest& request, SlotIndex index) {
  ModuleState& state = State();
  if (NameAbsent(request.serverService)) {
    // The release's own failure is not reported: the missing name is.
    static_cast<void>(ReleaseSlot(request, index));
    return Outcome::Failed(DdeSubCode::DDESUB_RC_NO_SERVICE_NAME);
  }
  InstanceSlot& slot = state.Slot(index);
  slot.hszService = MakeStringHandle(slot.idInst, request.serverService);
  request.hszServerService = Field(slot.hszService);
  slot.hszTopic = MakeStringHandle(slot.idInst, request.serverTopic);
  request.hszServerTopic = Field(slot.hszTopic);
  return Outcome::Done();
}

Outcome InitializeClient(DdeSubRequest& request, SlotIndex index) {
  ModuleState& state = State();
  InstanceSlot& slot = state.Slot(index);
  if (NameAbsent(request.clientService)) {
    slot.hszService = kNoString;
  } else {
    slot.hszService = MakeStringHandle(slot.idInst, request.clientService);
    request.hszClientService = Field(slot.hszService);
  }
  if (NameAbsent(request.clientTopic)) {
    slot.hszTopic = kNoString;
  } else {
    slot.hszTopic = MakeStringHandle(slot.idInst, request.clientTopic);
    request.hszClientTopic = Field(slot.hszTopic);
  }
  // The uses just made, in the instance they were made in, whatever the
  // callbacks of the connect do to the slot.
  const InstanceId idInst = slot.idInst;
  const StringHandle service = slot.hszService;
  const StringHandle topic = slot.hszTopic;
  const UINT listError = OpenConvList(index);
  request.hConvList = slot.conversation;
  if (slot.conversation != 0) return Outcome::Done();

  // No server answered: give the slot back without ending the instance, and
  // the names' uses with it, since nothing holds their handles any more.
  request.slotNumber = 0;
  const UINT error = listError != DMLERR_NO_ERROR ? listError : LastError(idInst);
  if (service != kNoString) DdeFreeStringHandle(ToDdeml(idInst), ToDdeml(service));
  if (topic != kNoString) DdeFreeStringHandle(ToDdeml(idInst), ToDdeml(topic));
  if (slot.IsTaken() && state.instanceCount > 0) --state.instanceCount;
  slot.Clear();
  ReportCount(request);
  request.hszClientService = request.hszClientTopic = request.hszClientItem = 0;
  return Outcome::Failed(DdeSubCode::DDESUB_RC_NO_CONVERSATION, error);
}

// The lowest free slot, now the request's slotNumber and currentSlot, or
// DDESUB_RC_NO_SLOT when all ten are in use.
Found<SlotIndex> TakeFreeSlot(DdeSubRequest& request) {
  ModuleState& state = State();
  if (state.instanceCount >= kSlotCount) {
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_NO_SLOT);
  }
  uint8_t place = 0;
  while (place < kSlotCount && state.Slot(SlotIndex{place}).HasInstance()) ++place;
  if (place == kSlotCount) {
    request.slotNumber = 0;
    return Found<SlotIndex>::None(DdeSubCode::DDESUB_RC_NO_SLOT);
  }
  const SlotIndex index{place};
  request.slotNumber = NumberOf(index);
  MakeCurrent(index);
  return Found<SlotIndex>::Of(index);
}

// The first slot in use starts the one DDEML instance the slots share, with
// its own callback and flags; later slots join it. DMLERR_NO_ERROR or the
// error of DdeInitializeA.
UINT StartSharedInstance(const InstanceSlot& slot) {
  ModuleState& state = State();
  if (state.instanceCount != 0) return DMLERR_NO_ERROR;
  const DWORD kept = ToDdeml(state.sharedInst);
  DWORD inst = kept;
  UINT result = DdeInitializeA(&inst, slot.callback, slot.initFlags, 0);
  if (result != DMLERR_NO_ERROR && kept != 0) {
    // Some DDEML implementations refuse to initialise an instance again;
    // the kept one is ended and a new one made in its place, once.
    DdeUninitialize(kept);
    ForgetAdviseLinks(kept);
    inst = 0;
    result = DdeInitializeA(&inst, slot.callback, slot.initFlags, 0);
  }
  state.sharedInst = InstanceId{inst};
  return result;
}

// The instance could not start: the slot stays free.
Outcome RefuseSlot(DdeSubRequest& request, InstanceSlot& slot, UINT result) {
  request.slotNumber = 0;
  slot.Clear();
  ReportCount(request);
  ClearRoleHandles(request, request.role);
  return Outcome::Failed(DdeSubCode::DDESUB_RC_NO_SLOT, result);
}

}  // namespace

Outcome Initialize(DdeSubRequest& request) {
  const Found<SlotIndex> taken = TakeFreeSlot(request);
  if (!taken) return taken.Failure();
  const SlotIndex index = *taken;
  InstanceSlot& slot = State().Slot(index);
  // Calls that named this slot number while it was free (a connect list, a
  // poke) wrote into it; the new owner starts from nothing.
  slot.Clear();
  slot.callback = CallbackEntry(index);
  if (slot.callback == nullptr) {
    std::puts("Failed to find entry point");
    return Outcome::Done();
  }
  slot.initFlags = request.role == DDESUB_ROLE_CLIENT   ? kClientFlags
                   : request.role == DDESUB_ROLE_SERVER ? kServerFlags
                                                        : 0;
  slot.eventHandler = request.eventHandler;
  const UINT result = StartSharedInstance(slot);
  if (result != DMLERR_NO_ERROR) return RefuseSlot(request, slot, result);
  ModuleState& state = State();
  slot.idInst = state.sharedInst;
  ++state.instanceCount;
  ReportCount(request);

  slot.role = request.role;
  if (request.role == DDESUB_ROLE_SERVER) return InitializeServer(request, index);
  if (request.role == DDESUB_ROLE_CLIENT) return InitializeClient(request, index);
  return Outcome::Done();
}

Outcome UnregisterAndUninitialize(DdeSubRequest& request) {
  const Found<SlotIndex> found = CheckSlotNumber(request.slotNumber);
  if (!found) return found.Failure();
  const SlotIndex index = *found;
  ModuleState& state = State();
  InstanceSlot& slot = state.Slot(index);
  MakeCurrent(index);
  // Releasing a free slot would end the instance the other slots share.
  if (!slot.HasInstance()) return Outcome::Failed(DdeSubCode::DDESUB_RC_NO_SLOT);
  // Only this slot's own name, and only when no other server slot still
  // serves it: the module's other servers stay reachable. A zero name would
  // withdraw every name of the instance.
  const StringHandle service = slot.hszService;
  slot.hszService = kNoString;
  if (service != kNoString && !OtherServerHas(state, index, service)) {
    slot.lastResult =
        ToField(DdeNameService(ToDdeml(slot.idInst), ToDdeml(service), nullptr, DNS_UNREGISTER));
  }
  request.reserved1 = 0;
  return ReleaseSlot(request, index);
}

Outcome DisconnectSlot(DdeSubRequest& request) {
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return index.Failure();
  MakeCurrent(*index);
  EndConversations(*index);
  return Outcome::Done();
}

Outcome Uninitialize(DdeSubRequest& request) {
  // A number out of range is nothing to give back, and no fault.
  const Found<SlotIndex> index = CheckSlotNumber(request.slotNumber);
  if (!index) return Outcome::Done();
  if (!State().Slot(*index).HasInstance()) return Outcome::Failed(DdeSubCode::DDESUB_RC_NO_SLOT);
  const Outcome released = ReleaseSlot(request, *index);
  if (request.role == DDESUB_ROLE_SERVER) {
    request.serverEnded = 1;
  } else {
    request.clientEnded = 1;
  }
  return released;
}

}  // namespace ruzid::ddesub
