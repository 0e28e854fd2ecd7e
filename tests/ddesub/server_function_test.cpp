// Server, data-handle and registration functions of DDESUB.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"
#include "tests/ddesub/recorded_calls.h"
#include "tests/ddesub/test_handler.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::ddesub::test {
namespace {

// The request block holds handles as 32-bit numbers, while the DDEML calls take pointer types.
HDDEDATA AsData(uint32_t v) {
  return ddepeer::HandleFromNumber<HDDEDATA>(v);
}

// Asks for the size first, then copies that many bytes. The handle is not freed, which is left to
// the caller.
std::vector<uint8_t> HandleBytes(uint32_t hData) {
  const DWORD size = DdeGetData(AsData(hData), nullptr, 0, 0);
  std::vector<uint8_t> bytes(size);
  if (size > 0) DdeGetData(AsData(hData), bytes.data(), size, 0);
  return bytes;
}

using ServerTest = DdeSubTest;

struct DataHandleCase {
  const char* what;
  uint32_t length;  // dataLength given
  // The smaller of length + 1 and DDESUB_DATA_SIZE: 5 gives 6, while 20000 gives the size of the
  // area.
  uint32_t made;    // bytes in the handle and the new dataLength
};

TEST_F(ServerTest, CreateDataHandleAddsTheTerminatingZeroByte) {
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "OURS", "T"), 1);
  auto other = NewRequest();
  other->role = 3;
  ASSERT_EQ(Call(*other, DDESUB_INITIALIZE), DDESUB_RC_OK);  // slot 2, now current
  const std::vector<DataHandleCase> cases = {
      {"no text", 0, 1},
      {"five letters", 5, 6},
      {"16383 bytes", 16383, 16384},
      {"the whole area loses its last byte", DDESUB_DATA_SIZE, DDESUB_DATA_SIZE},
      {"longer than the area", 20000, DDESUB_DATA_SIZE},
      {"the largest length", 0xFFFFFF, DDESUB_DATA_SIZE},
  };
  for (const DataHandleCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pattern(DDESUB_DATA_SIZE);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>('A' + i % 26);
    std::memcpy(request->data, pattern.data(), DDESUB_DATA_SIZE);
    ddesub_set_data_length(request.get(), c.length);
    request->slotNumber = 1;
    request->hData = 0;
    ASSERT_EQ(Call(*request, DDESUB_CREATE_DATA_HANDLE), DDESUB_RC_OK);
    EXPECT_EQ(ddesub_data_length(request.get()), c.made);
    ASSERT_NE(+request->hData, 0u);

    std::vector<uint8_t> expected(pattern.begin(), pattern.begin() + (c.made - 1));
    expected.push_back(0);
    EXPECT_EQ(HandleBytes(+request->hData), expected);
    EXPECT_EQ(std::memcmp(request->data, pattern.data(), c.made - 1), 0) << "the text is kept";
    for (size_t i = c.made - 1; i < DDESUB_DATA_SIZE; ++i) {
      ASSERT_EQ(request->data[i], 0) << "position " << i + 1;
    }
    EXPECT_EQ(Place(State().currentSlot), 1u) << "the current slot is left alone";
    DdeFreeDataHandle(AsData(request->hData));
  }
}

// Function 52: the 4-byte handle values of the area become DDEML's HSZPAIR
// list, ended by its 0 pair.
struct PairListCase {
  const char* what;
  std::vector<uint32_t> values;  // written to the area, in order
  // Counted in bytes: a handle takes 4 and a pair 8, so 24 covers three pairs and 12 one and a
  // half.
  uint32_t length;               // dataLength given
  std::vector<uint32_t> made;    // the handles of the list, its 0 pair included
};

TEST_F(ServerTest, CreatePairListMakesAnHszPairList) {
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "OURS", "T"), 1);
  const std::vector<PairListCase> cases = {
      {"two pairs and the 0 pair", {11, 12, 13, 14, 0, 0}, 24, {11, 12, 13, 14, 0, 0}},
      {"the 0 pair added when the length ends first", {11, 12, 13, 14}, 8, {11, 12, 0, 0}},
      {"nothing read after the 0 pair", {11, 12, 0, 0, 13, 14}, 24, {11, 12, 0, 0}},
      {"a half pair is not read", {11, 12, 13}, 12, {11, 12, 0, 0}},
      {"a pair with one handle 0 is a pair", {0, 12, 0, 0}, 16, {0, 12, 0, 0}},
      {"a length beyond the area", {11, 12, 0, 0}, 0xFFFFFF, {11, 12, 0, 0}},
  };
  for (const PairListCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler is not zero, so reading past the given values would put 0x5A5A5A5A handles in the
    // list and not look like its end.
    std::memset(request->data, 0x5A, DDESUB_DATA_SIZE);
    std::memcpy(request->data, c.values.data(), c.values.size() * sizeof(uint32_t));
    // Applies only to the case with length 0xFFFFFF, where the call may look at the whole area;
    // the rest is zeroed so that no filler counts as a pair.
    if (c.length > c.values.size() * sizeof(uint32_t)) {
      std::memset(request->data + c.values.size() * sizeof(uint32_t), 0,
                  DDESUB_DATA_SIZE - c.values.size() * sizeof(uint32_t));
    }
    ddesub_set_data_length(request.get(), c.length);
    request->slotNumber = 1;
    request->hData = 0;
    ASSERT_EQ(Call(*request, DDESUB_CREATE_PAIR_LIST), DDESUB_RC_OK);
    ASSERT_NE(+request->hData, 0u);
    const std::vector<uint8_t> bytes = HandleBytes(+request->hData);
    // The area holds 4-byte numbers but the list holds HSZPAIRs with two pointer-type handles
    // each, so the size follows from the number of pairs: {11, 12, 0, 0} makes two.
    ASSERT_EQ(bytes.size(), c.made.size() / 2 * sizeof(HSZPAIR));
    std::vector<uint32_t> made;
    for (size_t at = 0; at < bytes.size(); at += sizeof(HSZPAIR)) {
      HSZPAIR pair;
      std::memcpy(&pair, bytes.data() + at, sizeof pair);
      // Turned back into numbers, so the list can be compared with the values written to the area.
      made.push_back(ddepeer::HandleNumber(pair.hszSvc));
      made.push_back(ddepeer::HandleNumber(pair.hszTopic));
    }
    EXPECT_EQ(made, c.made);
    DdeFreeDataHandle(AsData(request->hData));
  }
}

TEST_F(ServerTest, CreatePairListOutsideTheSlotsMakesNothing) {
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "OURS", "T"), 1);
  // Both values must be refused: 0, and 11 at the upper end.
  for (uint8_t slot : {0, 11}) {
    SCOPED_TRACE(+slot);
    request->slotNumber = slot;
    // A marker that must survive, since a refused call leaves hData as it was.
    request->hData = 0x1234;
    // An unchanged count shows that the slot is checked before DDEML is asked for a handle.
    const unsigned long made = ddeml_call_count("DdeCreateDataHandle");
    EXPECT_EQ(Call(*request, DDESUB_CREATE_PAIR_LIST), DDESUB_RC_BAD_SLOT);
    EXPECT_EQ(+request->hData, 0x1234u);
    EXPECT_EQ(ddeml_call_count("DdeCreateDataHandle"), made);
  }
}

TEST_F(ServerTest, GetDataCopiesAtMostTheWholeArea) {
  PeerApp peer;
  // Larger than the area, so the copy has to stop at DDESUB_DATA_SIZE.
  std::vector<uint8_t> big(20000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>('a' + i % 26);
  HDDEDATA handle = DdeCreateDataHandle(peer.Inst(), big.data(), static_cast<DWORD>(big.size()), 0,
                                        nullptr, CF_TEXT, 0);
  ASSERT_NE(handle, nullptr);
  auto request = NewRequest();
  request->hData = ddepeer::HandleNumber(handle);
  // An arbitrary length that must still be there afterwards: GetData neither limits the copy by it
  // nor stores the copied size in it.
  ddesub_set_data_length(request.get(), 123);
  // GetData accepts slot 0, which CreatePairList refuses.
  request->slotNumber = 0;
  EXPECT_EQ(Call(*request, DDESUB_GET_DATA), DDESUB_RC_OK);
  EXPECT_EQ(std::memcmp(request->data, big.data(), DDESUB_DATA_SIZE), 0);
  EXPECT_EQ(ddesub_data_length(request.get()), 123u);

  // A short handle leaves zero bytes after its data, a bad one nothing else.
  const char shortText[] = "xyz";
  HDDEDATA small =
      DdeCreateDataHandle(peer.Inst(), reinterpret_cast<LPBYTE>(const_cast<char*>(shortText)), 3, 0,
                          nullptr, CF_TEXT, 0);
  // The area is still full of letters from the big handle, so the zeros after "xyz" can only come
  // from this call.
  request->hData = ddepeer::HandleNumber(small);
  EXPECT_EQ(Call(*request, DDESUB_GET_DATA), DDESUB_RC_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->data), 4), std::string("xyz\0", 4));
  EXPECT_EQ(request->data[DDESUB_DATA_SIZE - 1], 0);

  request->hData = 0x7FFF0000u;
  // The result is OK even here, so a caller can't tell a bad handle from an empty one by the
  // return code.
  EXPECT_EQ(Call(*request, DDESUB_GET_DATA), DDESUB_RC_OK);
  for (uint8_t b : request->data) ASSERT_EQ(b, 0);
}

TEST_F(ServerTest, RegisterServiceUsesTheSlotsOwnServiceHandle) {
  auto request = NewRequest();
  request->role = DDESUB_ROLE_SERVER;
  SetName(request->serverService, "OURS");
  SetName(request->serverTopic, "T");
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  // Freeing the block's service handle leaves the slot's one: the slot's
  // use and the block's use of the string are one and the same here, so
  // make another use first.
  DdeKeepStringHandle(Field(State().sharedInst),
                      ddepeer::HandleFromNumber<HSZ>(request->hszServerService));
  ASSERT_EQ(Call(*request, DDESUB_FREE_SERVICE_HANDLE), DDESUB_RC_OK);
  EXPECT_EQ(+request->hszServerService, 0u);
  EXPECT_NE(Field(Slot(1).hszService), 0u);

  ASSERT_EQ(Call(*request, DDESUB_REGISTER_SERVICE), DDESUB_RC_OK);
  EXPECT_NE(Slot(1).lastResult, 0u);
  PeerApp peer;
  EXPECT_NE(peer.Connect("OURS", "T"), nullptr);
}

TEST_F(ServerTest, RefusedRegistrationReportsTheError) {
  auto request = NewRequest();
  request->role = DDESUB_ROLE_SERVER;
  SetName(request->serverService, "OURS");
  ASSERT_EQ(Call(*request, DDESUB_INITIALIZE), DDESUB_RC_OK);
  // Makes the registration itself fail, after an Initialize that succeeded. The error must then
  // show in the block's ddeError, and the slot's lastResult must be 0.
  ddeml_fail_next("DdeNameService", 1, DMLERR_DLL_USAGE);
  EXPECT_EQ(Call(*request, DDESUB_REGISTER_SERVICE), DDESUB_RC_REGISTER_FAILED);
  EXPECT_EQ(+request->ddeError, DMLERR_DLL_USAGE);
  EXPECT_EQ(Slot(1).lastResult, 0u);
}

// PostAdvise runs the advise requests before it returns; the handler answers
// each with a nested CreateDataHandle, and the peer gets the value.
TEST_F(ServerTest, PostAdviseDeliversTheHandlersValueToTheAdviseLink) {
  TestHandler handler(0);
  handler.React([](const ForwardedEvent& e, uint32_t& replyHandle, int32_t& replyResult) {
    if (e.uType == XTYP_CONNECT || e.uType == XTYP_ADVSTART) replyResult = 1;
    if (e.uType == XTYP_ADVREQ) {
      auto work = NewRequest();
      work->slotNumber = 1;
      work->hszServerItem = e.hsz2;
      std::memcpy(work->data, "17", 2);
      ddesub_set_data_length(work.get(), 2);
      work->functionCode = DDESUB_CREATE_DATA_HANDLE;
      DDESUB(work.get());
      replyHandle = work->hData;
    }
    return 0;
  });
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "OURS", "Tank", handler.Ref()), 1);
  PeerApp peer;
  HCONV conv = peer.Connect("OURS", "Tank");
  ASSERT_NE(conv, nullptr);
  ASSERT_TRUE(peer.StartAdvise(conv, "Level"));

  SetName(request->serverItem, "Level");
  request->role = DDESUB_ROLE_SERVER;
  ASSERT_EQ(Call(*request, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
  ASSERT_EQ(Call(*request, DDESUB_POST_ADVISE), DDESUB_RC_OK);
  EXPECT_EQ(handler.OfType(XTYP_ADVREQ).size(), 1u) << "answered before PostAdvise returned";
  ddeml_pump();
  const auto data = peer.OfType(XTYP_ADVDATA);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].item, "Level");
  EXPECT_EQ(data[0].data, (std::vector<uint8_t>{'1', '7', 0}));
  EXPECT_EQ(Place(State().currentSlot), 0u);
}

// The handle is text for the item named by hszServerItem, made in the
// slot's instance and not application-owned, so DDEML takes it over when it
// answers a request.
TEST_F(ServerTest, CreateDataHandleMakesTextForTheBlocksItem) {
  auto request = NewRequest();
  ASSERT_EQ(OpenServer(*request, "OURS", "T"), 1);
  request->role = DDESUB_ROLE_SERVER;
  CallRecorder recorder;
  for (const char* item : {"Price", "Volume"}) {
    SCOPED_TRACE(item);
    SetName(request->serverItem, item);
    ASSERT_EQ(Call(*request, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_OK);
    ASSERT_NE(+request->hszServerItem, 0u);
    std::memcpy(request->data, "12", 2);
    ddesub_set_data_length(request.get(), 2);
    ASSERT_EQ(Call(*request, DDESUB_CREATE_DATA_HANDLE), DDESUB_RC_OK);
    ASSERT_FALSE(recorder.DataHandleCalls().empty());
    const DataHandleCall& call = recorder.DataHandleCalls().back();
    EXPECT_EQ(call.inst, Field(State().sharedInst));
    EXPECT_EQ(call.bytes, (std::vector<uint8_t>{'1', '2', 0}));
    EXPECT_EQ(call.offset, 0u);
    EXPECT_EQ(call.item, +request->hszServerItem);
    EXPECT_EQ(call.format, static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(call.flags, 0u);
    DdeFreeDataHandle(AsData(request->hData));
  }
  EXPECT_EQ(recorder.DataHandleCalls().size(), 2u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
