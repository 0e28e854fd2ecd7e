/*
 * Puts the DDEML engine and the module back to a blank state around a test, and drives DDESUB
 * through one request block. The slot helpers go through Call, which writes the function code into
 * the block and reads the return code out of it, so the block carries values from one step to the
 * next: OpenServer registers with the slot number that initialize left there. MakeCurrent uses a
 * refused call for its side effect on the current slot.
 */
#include "tests/ddesub/ddesub_fixture.h"

#include <cstring>

#include "ddesub/startup.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {

std::unique_ptr<DdeSubRequest> NewRequest() {
  auto request = std::make_unique<DdeSubRequest>();
  std::memset(request.get(), 0, sizeof(DdeSubRequest));
  // Eight characters with the blanks counted, so the literal's terminator is not copied.
  std::memcpy(request->callerName, "TESTER  ", 8);
  return request;
}

void SetName(char (&field)[DDESUB_NAME_SIZE], const std::string& text, char pad) {
  // Padding goes in first and the text over it. A text longer than the field is cut and gets no
  // terminator; an empty text leaves padding alone, and a field of blanks still counts as a name
  // to DDESUB.
  std::memset(field, pad, DDESUB_NAME_SIZE);
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), DDESUB_NAME_SIZE));
}

std::string HszText(uint32_t inst, uint32_t hsz) {
  char buffer[512] = {};
  // The result is the length without the terminator, and 0 on failure, which gives an empty
  // string.
  const DWORD n =
      DdeQueryStringA(inst, ddepeer::HandleFromNumber<HSZ>(hsz), buffer, sizeof buffer, CP_WINANSI);
  return std::string(buffer, n);
}

unsigned long TotalDdemlCalls() {
  // A function missing from this list is not counted, so tests that expect no DDEML call would not
  // notice it. HszText calls one that is listed, so keep it out of a measured stretch.
  static const char* const kFunctions[] = {"DdeInitializeA",       "DdeUninitialize",
                                           "DdeNameService",       "DdeConnect",
                                           "DdeConnectList",       "DdeQueryNextServer",
                                           "DdeDisconnect",        "DdeDisconnectList",
                                           "DdeClientTransaction", "DdeCreateDataHandle",
                                           "DdeGetData",           "DdeAccessData",
                                           "DdeUnaccessData",      "DdeFreeDataHandle",
                                           "DdePostAdvise",        "DdeCreateStringHandleA",
                                           "DdeQueryStringA",      "DdeFreeStringHandle",
                                           "DdeKeepStringHandle",  "DdeCmpStringHandles",
                                           "DdeGetLastError"};
  unsigned long total = 0;
  for (const char* name : kFunctions) total += ddeml_call_count(name);
  return total;
}

void DdeSubTest::SetUp() {
  SetStartupRoutineForTesting(nullptr);
  ddeml_reset();
  ResetStateForTesting();
}

void DdeSubTest::TearDown() {
  SetStartupRoutineForTesting(nullptr);
  ddeml_reset();
  ResetStateForTesting();
}

uint16_t DdeSubTest::Call(DdeSubRequest& request, uint16_t code) {
  // Other fields keep what the last call left in them, which lets tests chain calls on one block.
  // DDESUB's own result is dropped here.
  request.functionCode = code;
  DDESUB(&request);
  return request.returnCode;
}

void DdeSubTest::MakeCurrent(DdeSubRequest& request, uint8_t number) {
  // A slot check that fails on the role, after the slot became current.
  const uint8_t role = request.role;
  request.slotNumber = number;
  // Role 3 is neither client nor server, so the name function refuses it. The role is put back
  // below, but slotNumber stays at `number` and returnCode holds the refusal.
  request.role = 3;
  Call(request, DDESUB_FREE_ITEM_HANDLE);
  request.role = role;
}

uint8_t DdeSubTest::OpenServer(DdeSubRequest& request, const std::string& service,
                               const std::string& topic, uint32_t handler) {
  request.role = DDESUB_ROLE_SERVER;
  request.eventHandler = handler;
  SetName(request.serverService, service);
  SetName(request.serverTopic, topic);
  if (Call(request, DDESUB_INITIALIZE) != DDESUB_RC_OK) return 0;
  const uint8_t slot = request.slotNumber;
  if (Call(request, DDESUB_REGISTER_SERVICE) != DDESUB_RC_OK) return 0;
  return slot;
}

uint8_t DdeSubTest::OpenClient(DdeSubRequest& request, const std::string& service,
                               const std::string& topic, uint32_t handler) {
  request.role = DDESUB_ROLE_CLIENT;
  request.eventHandler = handler;
  SetName(request.clientService, service);
  SetName(request.clientTopic, topic);
  // Initialize connects a client as well, so no second call is needed. When no server answers, the
  // block keeps the reason in returnCode and ddeError.
  if (Call(request, DDESUB_INITIALIZE) != DDESUB_RC_OK) return 0;
  return request.slotNumber;
}

}  // namespace ruzid::ddesub::test
