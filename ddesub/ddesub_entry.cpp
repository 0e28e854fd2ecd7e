// The DDESUB entry: clears the outcome, runs the start-up step once,
// dispatches the function code and writes the outcome the function returns;
// and the same for the bridge's own blocks. Nothing else in the library
// writes returnCode or ddeError.
#include "ddesub/functions.h"
#include "ddesub/module_state.h"
#include "ddesub/outcome.h"
#include "ddesub/own_block.h"
#include "ddesub/send_transactions.h"
#include "ddesub/startup.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {
namespace {

// False when the start-up routine could not be called; the next call tries
// again.
bool StartOnce() {
  ModuleState& state = State();
  if (state.firstCall != 1) return true;
  state.firstCall = 0;
  int32_t result = 0;
  if (!RunStartup(state.startup, result)) {
    state.firstCall = 1;
    state.moduleResult = 0;
    return false;
  }
  state.moduleResult = result;
  return true;
}

// Inlined into each entry: one frame less on every call.
[[gnu::always_inline]] inline Outcome Dispatch(DdeSubRequest& request, BlockKnowledge* known) {
  AreaFill* const area = known != nullptr ? &known->area : nullptr;
  switch (request.functionCode) {
    case DDESUB_INITIALIZE:
      return Initialize(request);
    case DDESUB_CONNECT_LIST:
      return ConnectList(request);
    case DDESUB_ADVISE_START:
    case DDESUB_ADVISE_STOP:
      return AdviseStartStop(request);
    case DDESUB_REGISTER_SERVICE:
      return RegisterService(request);
    case DDESUB_UNREGISTER_AND_UNINITIALIZE:
      return UnregisterAndUninitialize(request);
    case DDESUB_CREATE_ITEM_HANDLE:
      return CreateItemHandle(request);
    case DDESUB_FREE_SERVICE_HANDLE:
    case DDESUB_FREE_TOPIC_HANDLE:
    case DDESUB_FREE_ITEM_HANDLE:
      return FreeNameHandle(request);
    case DDESUB_CREATE_DATA_HANDLE:
      return CreateDataHandle(request, area);
    case DDESUB_POST_ADVISE:
      return PostAdvise(request);
    case DDESUB_GET_DATA:
      return GetData(request, known);
    case DDESUB_REQUEST:
      return Request(request, area);
    case DDESUB_QUERY_NEXT_SERVER:
      return QueryNextServer(request);
    case DDESUB_DISCONNECT_SLOT:
      return DisconnectSlot(request);
    case DDESUB_DISCONNECT:
      return Disconnect(request);
    case DDESUB_POKE:
      return Poke(request);
    case DDESUB_EXECUTE:
      return Execute(request);
    case DDESUB_CREATE_PAIR_LIST:
      return CreatePairList(request);
    case DDESUB_UNINITIALIZE:
      return Uninitialize(request);
    default:
      // Not a function: nothing to do. A function this switch does not list
      // may write the area in a way the knowledge does not follow.
      if (area != nullptr) area->Forget();
      return Outcome::Done();
  }
}

// The running call's block and knowledge, for its duration.
class OwnCallScope {
 public:
  OwnCallScope(const DdeSubRequest* block, const BlockKnowledge* known)
      : block_(State().ownBlock), known_(State().ownKnowledge) {
    State().ownBlock = block;
    State().ownKnowledge = known;
  }
  ~OwnCallScope() {
    State().ownBlock = block_;
    State().ownKnowledge = known_;
  }
  OwnCallScope(const OwnCallScope&) = delete;
  OwnCallScope& operator=(const OwnCallScope&) = delete;

 private:
  const DdeSubRequest* block_;
  const BlockKnowledge* known_;
};

// The entry's steps around `function`, which runs the call on `request`;
// `known` is its owner's knowledge, or null for a block from outside.
// Inlined into each entry, so that each takes only its own branches.
template <typename Function>
[[gnu::always_inline]] inline int32_t RunEntrySteps(DdeSubRequest& request, BlockKnowledge* known,
                                                    Function function) noexcept {
  try {
    // Cleared first, so that a handler that looks at the block meanwhile
    // sees no outcome of an earlier call.
    request.returnCode = DDESUB_RC_OK;
    request.ddeError = DMLERR_NO_ERROR;
    const Outcome outcome =
        StartOnce() ? function() : Outcome::Failed(DdeSubCode::DDESUB_RC_STARTUP_FAILED);
    request.returnCode = static_cast<uint16_t>(outcome.code);
    request.ddeError = outcome.ddeError;
  } catch (...) {
    // Nothing the library does throws; never let anything cross the C
    // boundary. What the function did to the area is not known.
    if (known != nullptr) known->area.Forget();
  }
  return State().moduleResult;
}

// One call on `request`, dispatched by its function code.
[[gnu::always_inline]] inline int32_t RunOn(DdeSubRequest& request,
                                            BlockKnowledge* known) noexcept {
  const OwnCallScope scope(known != nullptr ? &request : nullptr, known);
  return RunEntrySteps(request, known, [&] { return Dispatch(request, known); });
}

int32_t Run(DdeSubRequest* request) noexcept {
  if (request == nullptr) return State().moduleResult;
  return RunOn(*request, nullptr);
}

}  // namespace

int32_t CallOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept {
  return RunOn(request, &known);
}

// No scope: neither function reads a name field, and a call nested in one
// makes its own.
int32_t PokeOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept {
  return RunEntrySteps(request, &known, [&] { return Poke(request); });
}
int32_t ExecuteOwnBlock(DdeSubRequest& request, BlockKnowledge& known) noexcept {
  return RunEntrySteps(request, &known, [&] { return Execute(request); });
}

}  // namespace ruzid::ddesub

extern "C" int32_t DDESUB_CALL DDESUB(DdeSubRequest* request) {
  return ruzid::ddesub::Run(request);
}

extern "C" int32_t DDESUB_CALL ddesub(DdeSubRequest* request) {
  return ruzid::ddesub::Run(request);
}
