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
void ReleaseSlot(DdeSubRequest& request, int index) {
  ModuleState& state = State();
  state.currentSlot = index;
  const bool last = state.instanceCount == 1;
  const uint32_t inst = state.sharedInst;
  // A nested call may already have released this slot; count it once.
  if (state.slots[index].IsTaken() && state.instanceCount > 0) --state.instanceCount;
  state.slots[index].Clear();
  const uint8_t count = state.instanceCount;
  if (last) state.sharedInst = 0;
  const bool ended = !last || DdeUninitialize(inst) != FALSE;
  if (last) ForgetAdviseLinks(inst);
  request.slotNumber = 0;
  request.maxInstances = kSlotCount;
  request.instanceCount = count;
  ClearRoleHandles(request, request.role);
  if (!ended) request.returnCode = DDESUB_RC_NO_SLOT;
}

// True when a server slot in use other than `index` has the service `hsz`.
bool OtherServerHas(const ModuleState& state, int index, uint32_t hsz) {
  for (int i = 0; i < kSlotCount; ++i) {
    const InstanceSlot& slot = state.slots[i];
    if (i != index && slot.HasInstance() && slot.role == DDESUB_ROLE_SERVER &&
        slot.hszService == hsz)
      return true;
  }
  return false;
}

void InitializeServer(DdeSubRequest& request, int index) {
  ModuleState& state = State();
  if (NameAbsent(request.serverService)) {
    ReleaseSlot(request, index);
    request.returnCode = DDESUB_RC_NO_SERVICE_NAME;
    return;
  }
  InstanceSlot& slot = state.slots[index];
  slot.hszService = MakeStringHandle(slot.idInst, request.serverService);
  request.hszServerService = slot.hszService;
  slot.hszTopic = MakeStringHandle(slot.idInst, request.serverTopic);
  request.hszServerTopic = slot.hszTopic;
}

void InitializeClient(DdeSubRequest& request, int index) {
  ModuleState& state = State();
  InstanceSlot& slot = state.slots[index];
  if (NameAbsent(request.clientService)) {
    slot.hszService = 0;
  } else {
    slot.hszService = MakeStringHandle(slot.idInst, request.clientService);
    request.hszClientService = slot.hszService;
  }
  if (NameAbsent(request.clientTopic)) {
    slot.hszTopic = 0;
  } else {
    slot.hszTopic = MakeStringHandle(slot.idInst, request.clientTopic);
    request.hszClientTopic = slot.hszTopic;
  }
  // The uses just made, in the instance they were made in, whatever the
  // callbacks of the connect do to the slot.
  const uint32_t idInst = slot.idInst;
  const uint32_t service = slot.hszService;
  const uint32_t topic = slot.hszTopic;
  const UINT listError = OpenConvList(index);
  request.hConvList = slot.conversation;
  if (slot.conversation != 0) return;

  // No server answered: give the slot back without ending the instance, and
  // the names' uses with it, since nothing holds their handles any more.
  request.slotNumber = 0;
  if (listError != DMLERR_NO_ERROR) {
    request.ddeError = static_cast<uint16_t>(listError & 0xFFFFu);
  } else {
    ReportLastError(request, idInst);
  }
  if (service != 0) DdeFreeStringHandle(idInst, FromField<HSZ>(service));
  if (topic != 0) DdeFreeStringHandle(idInst, FromField<HSZ>(topic));
  if (slot.IsTaken() && state.instanceCount > 0) --state.instanceCount;
  slot.Clear();
  ReportCount(request);
  request.hszClientService = request.hszClientTopic = request.hszClientItem = 0;
  request.returnCode = DDESUB_RC_NO_CONVERSATION;
}

// The lowest free slot, now the request's slotNumber and currentSlot; -1
// with DDESUB_RC_NO_SLOT when all ten are in use.
int TakeFreeSlot(DdeSubRequest& request) {
  ModuleState& state = State();
  if (state.instanceCount >= kSlotCount) {
    request.returnCode = DDESUB_RC_NO_SLOT;
    return -1;
  }
  int index = 0;
  while (index < kSlotCount && state.slots[index].HasInstance()) ++index;
  if (index == kSlotCount) {
    request.slotNumber = 0;
    request.returnCode = DDESUB_RC_NO_SLOT;
    return -1;
  }
  request.slotNumber = static_cast<uint8_t>(index + 1);
  state.currentSlot = index;
  return index;
}

// The first slot in use starts the one DDEML instance the slots share, with
// its own callback and flags; later slots join it. DMLERR_NO_ERROR or the
// error of DdeInitializeA.
UINT StartSharedInstance(const InstanceSlot& slot) {
  ModuleState& state = State();
  if (state.instanceCount != 0) return DMLERR_NO_ERROR;
  const DWORD kept = state.sharedInst;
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
  state.sharedInst = inst;
  return result;
}

// The instance could not start: the slot stays free.
void RefuseSlot(DdeSubRequest& request, InstanceSlot& slot, UINT result) {
  request.slotNumber = 0;
  slot.Clear();
  ReportCount(request);
  ClearRoleHandles(request, request.role);
  request.returnCode = DDESUB_RC_NO_SLOT;
  request.ddeError = static_cast<uint16_t>(result & 0xFFFFu);
}

}  // namespace

void Initialize(DdeSubRequest& request) {
  const int index = TakeFreeSlot(request);
  if (index < 0) return;
  InstanceSlot& slot = State().slots[index];
  // Calls that named this slot number while it was free (a connect list, a
  // poke) wrote into it; the new owner starts from nothing.
  slot.Clear();
  slot.callback = CallbackEntry(index);
  if (slot.callback == nullptr) {
    std::puts("Failed to find entry point");
    return;
  }
  slot.initFlags = request.role == DDESUB_ROLE_CLIENT   ? kClientFlags
                   : request.role == DDESUB_ROLE_SERVER ? kServerFlags
                                                        : 0;
  slot.eventHandler = request.eventHandler;
  const UINT result = StartSharedInstance(slot);
  if (result != DMLERR_NO_ERROR) {
    RefuseSlot(request, slot, result);
    return;
  }
  ModuleState& state = State();
  slot.idInst = state.sharedInst;
  ++state.instanceCount;
  ReportCount(request);

  slot.role = request.role;
  if (request.role == DDESUB_ROLE_SERVER) {
    InitializeServer(request, index);
  } else if (request.role == DDESUB_ROLE_CLIENT) {
    InitializeClient(request, index);
  }
}

void UnregisterAndUninitialize(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  ModuleState& state = State();
  InstanceSlot& slot = state.slots[index];
  state.currentSlot = index;
  if (!slot.HasInstance()) {
    // Releasing a free slot would end the instance the other slots share.
    request.returnCode = DDESUB_RC_NO_SLOT;
    return;
  }
  // Only this slot's own name, and only when no other server slot still
  // serves it: the module's other servers stay reachable. A zero name would
  // withdraw every name of the instance.
  const uint32_t service = slot.hszService;
  slot.hszService = 0;
  if (service != 0 && !OtherServerHas(state, index, service)) {
    slot.lastResult =
        ToField(DdeNameService(slot.idInst, FromField<HSZ>(service), nullptr, DNS_UNREGISTER));
  }
  request.reserved1 = 0;
  ReleaseSlot(request, index);
}

void DisconnectSlot(DdeSubRequest& request) {
  const int index = CheckSlotNumber(request, request.slotNumber);
  if (index < 0) return;
  State().currentSlot = index;
  EndConversations(index);
}

void Uninitialize(DdeSubRequest& request) {
  if (request.slotNumber == 0 || request.slotNumber > kSlotCount) return;
  const int index = request.slotNumber - 1;
  if (!State().slots[index].HasInstance()) {
    request.returnCode = DDESUB_RC_NO_SLOT;
    return;
  }
  ReleaseSlot(request, index);
  if (request.role == DDESUB_ROLE_SERVER) {
    request.serverEnded = 1;
  } else {
    request.clientEnded = 1;
  }
}

}  // namespace ruzid::ddesub
