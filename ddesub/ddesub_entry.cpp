// The DDESUB entry: clears the outcome, runs the start-up step once and
// dispatches the function code.
#include "ddesub/functions.h"
#include "ddesub/module_state.h"
#include "ddesub/startup.h"
#include "ruzid/ddesub.h"

namespace ruzid::ddesub {
namespace {

// False when the start-up routine could not be called; the next call tries
// again.
bool StartOnce(DdeSubRequest& request) {
  ModuleState& state = State();
  if (state.firstCall != 1) return true;
  state.firstCall = 0;
  int32_t result = 0;
  if (!RunStartup(state.startup, result)) {
    state.firstCall = 1;
    state.moduleResult = 0;
    request.returnCode = DDESUB_RC_STARTUP_FAILED;
    return false;
  }
  state.moduleResult = result;
  return true;
}

void Dispatch(DdeSubRequest& request) {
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
      return CreateDataHandle(request);
    case DDESUB_POST_ADVISE:
      return PostAdvise(request);
    case DDESUB_GET_DATA:
      return GetData(request);
    case DDESUB_REQUEST:
      return Request(request);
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
      return;  // not a function: nothing to do
  }
}

int32_t Run(DdeSubRequest* request) noexcept {
  if (request == nullptr) return State().moduleResult;
  try {
    request->returnCode = DDESUB_RC_OK;
    request->ddeError = 0;
    if (StartOnce(*request)) Dispatch(*request);
  } catch (...) {
    // Nothing the library does throws; never let anything cross the C boundary.
  }
  return State().moduleResult;
}

}  // namespace
}  // namespace ruzid::ddesub

extern "C" int32_t DDESUB_CALL DDESUB(DdeSubRequest* request) {
  return ruzid::ddesub::Run(request);
}

extern "C" int32_t DDESUB_CALL ddesub(DdeSubRequest* request) {
  return ruzid::ddesub::Run(request);
}
