// The DDESUB entry: outcome fields, the start-up step, the dispatcher and the
// return codes of every function.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ddesub/startup.h"
#include "tests/ddesub/ddesub_fixture.h"
#include "tests/ddesub/peer_app.h"

namespace ruzid::ddesub::test {
namespace {

using DispatcherTest = DdeSubTest;

TEST_F(DispatcherTest, CodesOutsideTheTableChangeNothingButTheOutcome) {
  // Values below, between and above the codes in use, up to the largest the field can hold.
  for (uint16_t code : {0, 7, 8, 20, 53, 98, 100, 1000, 0xFFFF}) {
    SCOPED_TRACE(code);
    auto request = NewRequest();
    auto* bytes = reinterpret_cast<uint8_t*>(request.get());
    // Since 7 is odd, 256 bytes in a row all differ (3, 10, 17 and so on), so a byte that is
    // overwritten or moved shows up in the comparison.
    for (size_t i = 0; i < sizeof(DdeSubRequest); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    // A number in range, so the result cannot come from a refused slot number.
    request->slotNumber = 1;
    request->functionCode = code;
    // Both outcome fields start out non-zero, so that clearing them can be seen.
    request->returnCode = 0x1234;
    request->ddeError = 0x4321;
    DdeSubRequest before;
    std::memcpy(&before, request.get(), sizeof before);
    const unsigned long calls = TotalDdemlCalls();

    DDESUB(request.get());

    EXPECT_EQ(+request->returnCode, DDESUB_RC_OK);
    EXPECT_EQ(+request->ddeError, 0);
    // The copy gets the two values the call is expected to write; after that the blocks must match
    // byte for byte, which covers every other field at once.
    before.returnCode = DDESUB_RC_OK;
    before.ddeError = 0;
    EXPECT_EQ(std::memcmp(&before, request.get(), sizeof before), 0);
    EXPECT_EQ(TotalDdemlCalls(), calls);
  }
}

TEST_F(DispatcherTest, EarlierOutcomeIsClearedByACallThatReportsNothing) {
  auto request = NewRequest();
  request->returnCode = DDESUB_RC_BAD_SLOT;
  request->ddeError = DMLERR_NOTPROCESSED;
  // With a zeroed block this function reports no outcome of its own, so the cleared values come
  // from the entry.
  EXPECT_EQ(Call(*request, DDESUB_GET_DATA), DDESUB_RC_OK);
  EXPECT_EQ(+request->ddeError, 0);
}

// The call needs its leading `::`, because inside these namespaces a plain `ddesub` finds the
// namespace and not the function.
TEST_F(DispatcherTest, LowerCaseEntryIsTheSameEntry) {
  auto request = NewRequest();
  // A role that is neither client nor server takes a slot without needing a name or a partner.
  request->role = 3;
  request->functionCode = DDESUB_INITIALIZE;
  ::ddesub(request.get());
  EXPECT_EQ(request->slotNumber, 1);
  EXPECT_EQ(State().instanceCount, 1);
}

// A start-up routine that cannot be called until `available` is set.
struct StartupProbe {
  // The routine is handed over as a plain function pointer and can hold no state of its own, hence
  // the statics. They outlive a test, so a test that uses the probe sets both first.
  static inline bool g_available = false;
  static inline int g_runs = 0;
  static bool Routine(StartupValues& values, int32_t& result) {
    // Counted before the check, so failed attempts are included.
    ++g_runs;
    if (!g_available) return false;
    values.showState = 5;
    result = 77;
    return true;
  }
};

TEST_F(DispatcherTest, FailedStartUpAnswersElevenUntilItSucceeds) {
  StartupProbe::g_available = false;
  StartupProbe::g_runs = 0;
  SetStartupRoutineForTesting(&StartupProbe::Routine);
  auto request = NewRequest();
  request->role = 3;
  // A marker: initialize would replace it with 1, the lowest free slot.
  request->slotNumber = 4;
  for (int attempt = 0; attempt < 2; ++attempt) {
    request->functionCode = DDESUB_INITIALIZE;
    // Called directly because Call drops the function result, which matters here: 0 while start-up
    // fails, 77 once it succeeds.
    EXPECT_EQ(DDESUB(request.get()), 0);
    EXPECT_EQ(+request->returnCode, DDESUB_RC_STARTUP_FAILED);
    EXPECT_EQ(request->slotNumber, 4) << "the function must not run";
    EXPECT_EQ(State().instanceCount, 0);
    // Still set after a failure, which is what makes the next call try the start-up again.
    EXPECT_EQ(State().firstCall, 1);
  }
  EXPECT_EQ(TotalDdemlCalls(), 0u);
  EXPECT_EQ(StartupProbe::g_runs, 2);

  StartupProbe::g_available = true;
  request->functionCode = DDESUB_INITIALIZE;
  EXPECT_EQ(DDESUB(request.get()), 77) << "the routine's result is the function result";
  EXPECT_EQ(+request->returnCode, DDESUB_RC_OK);
  EXPECT_EQ(request->slotNumber, 1);
  EXPECT_EQ(State().startup.showState, 5);

  Call(*request, DDESUB_GET_DATA);
  // Two failed runs and the one that succeeded; the call just made adds none.
  EXPECT_EQ(StartupProbe::g_runs, 3) << "start-up runs once";
}

TEST_F(DispatcherTest, DefaultStartUpTakesTheProcessValues) {
  auto request = NewRequest();
  EXPECT_EQ(Call(*request, DDESUB_GET_DATA), DDESUB_RC_OK);
  const StartupValues& values = State().startup;
  EXPECT_EQ(State().firstCall, 0);
  EXPECT_NE(values.instance, 0u);
  // Win32 programs get 0 for the previous instance.
  EXPECT_EQ(values.previousInstance, 0u);
  // The length is bounded by the buffer, so a command line that fills it without a terminator is
  // not read past its end.
  const std::string line(values.commandLine, strnlen(values.commandLine, kCommandLineSize));
  // This ties the test to the name of its executable.
  EXPECT_NE(line.find("ddesub_tests"), std::string::npos) << line;
}

// One row of the return-code table: what to set up, which call, what it answers.
struct ReturnCodeCase {
  const char* name;
  // Runs on a new block and may call DDESUB itself; the function code is set after it, so whatever
  // code it leaves behind does not matter.
  std::function<void(DdeSubRequest&)> setup;
  uint16_t code;
  uint16_t expected;
};

// Takes the lowest free slot with no name and no conversation. The slot number is left in `r`, so
// rows that go on with the same block address that slot.
void TakeOtherRoleSlot(DdeSubRequest& r) {
  r.role = 3;
  r.functionCode = DDESUB_INITIALIZE;
  DDESUB(&r);
}

TEST_F(DispatcherTest, ReturnCodes) {
  const std::vector<ReturnCodeCase> cases = {
      {"ten slots in use",
       [](DdeSubRequest& r) {
         // Role 3 stays in the block, so the eleventh initialize has nothing to be refused for but
         // the lack of a slot.
         for (int i = 0; i < 10; ++i) TakeOtherRoleSlot(r);
       },
       DDESUB_INITIALIZE, DDESUB_RC_NO_SLOT},
      {"DdeInitializeA fails",
       [](DdeSubRequest& r) {
         r.role = 3;
         ddeml_fail_next("DdeInitializeA", 1, DMLERR_SYS_ERROR);
       },
       DDESUB_INITIALIZE, DDESUB_RC_NO_SLOT},
      {"DdeUninitialize fails on 99",
       [](DdeSubRequest& r) {
         // This must be the sole slot in use: releasing one of several does not call
         // DdeUninitialize, and the failure armed below would not be met.
         TakeOtherRoleSlot(r);
         r.slotNumber = 1;
         ddeml_fail_next("DdeUninitialize", 1, 0);
       },
       DDESUB_UNINITIALIZE, DDESUB_RC_NO_SLOT},
      {"DdeUninitialize fails on 6",
       [](DdeSubRequest& r) {
         TakeOtherRoleSlot(r);
         r.slotNumber = 1;
         ddeml_fail_next("DdeUninitialize", 1, 0);
       },
       DDESUB_UNREGISTER_AND_UNINITIALIZE, DDESUB_RC_NO_SLOT},
      {"99 on a free slot", [](DdeSubRequest& r) { r.slotNumber = 3; }, DDESUB_UNINITIALIZE,
       DDESUB_RC_NO_SLOT},
      {"99 with slot 0 does nothing", [](DdeSubRequest& r) { r.slotNumber = 0; },
       DDESUB_UNINITIALIZE, DDESUB_RC_OK},
      {"99 with slot 11 does nothing", [](DdeSubRequest& r) { r.slotNumber = 11; },
       DDESUB_UNINITIALIZE, DDESUB_RC_OK},
      {"server without a service name", [](DdeSubRequest& r) { r.role = DDESUB_ROLE_SERVER; },
       DDESUB_INITIALIZE, DDESUB_RC_NO_SERVICE_NAME},
      {"DdeNameService fails",
       [](DdeSubRequest& r) {
         r.role = DDESUB_ROLE_SERVER;
         SetName(r.serverService, "SVC");
         r.functionCode = DDESUB_INITIALIZE;
         DDESUB(&r);
         // Armed after initialize, which turns the name into a handle but leaves DdeNameService to
         // the register function.
         ddeml_fail_next("DdeNameService", 1, DMLERR_DLL_USAGE);
       },
       DDESUB_REGISTER_SERVICE, DDESUB_RC_REGISTER_FAILED},
      {"advise start on a server slot",
       [](DdeSubRequest& r) {
         TakeOtherRoleSlot(r);
         r.role = DDESUB_ROLE_SERVER;
       },
       DDESUB_ADVISE_START, DDESUB_RC_NOT_CLIENT},
      {"advise stop with role 0",
       [](DdeSubRequest& r) {
         TakeOtherRoleSlot(r);
         r.role = 0;
       },
       DDESUB_ADVISE_STOP, DDESUB_RC_NOT_CLIENT},
      {"client finds no server",
       [](DdeSubRequest& r) {
         r.role = DDESUB_ROLE_CLIENT;
         SetName(r.clientService, "NOBODY");
         SetName(r.clientTopic, "T");
       },
       DDESUB_INITIALIZE, DDESUB_RC_NO_CONVERSATION},
  };
  std::vector<ReturnCodeCase> all = cases;
  // Slot 1 is in use here, so the role is the one thing left to refuse.
  for (uint16_t code : {9, 10, 11, 12}) {
    all.push_back({"role 3 on a name function",
                   [](DdeSubRequest& r) {
                     TakeOtherRoleSlot(r);
                     r.role = 3;
                   },
                   code, DDESUB_RC_BAD_ROLE});
  }
  // The slot is tested before the role: in the first two rows the role is 0, neither client nor
  // server, and the answer is still about the slot. The third row gives a proper role, so the free
  // slot alone is at fault.
  for (uint16_t code : {3, 4, 9, 10, 11, 12}) {
    all.push_back({"slot 0", [](DdeSubRequest& r) { r.slotNumber = 0; }, code, DDESUB_RC_BAD_SLOT});
    all.push_back(
        {"slot 11", [](DdeSubRequest& r) { r.slotNumber = 11; }, code, DDESUB_RC_BAD_SLOT});
    all.push_back({"free slot",
                   [](DdeSubRequest& r) {
                     TakeOtherRoleSlot(r);
                     r.slotNumber = 2;
                     r.role = DDESUB_ROLE_CLIENT;
                   },
                   code, DDESUB_RC_BAD_SLOT});
  }
  // These two functions test the range but not whether the slot is in use: 11 is refused, while
  // the free slot 4 passes.
  for (uint16_t code : {50, 51}) {
    all.push_back(
        {"slot 11", [](DdeSubRequest& r) { r.slotNumber = 11; }, code, DDESUB_RC_BAD_SLOT});
    all.push_back({"free slot in range is not tested", [](DdeSubRequest& r) { r.slotNumber = 4; },
                   code, DDESUB_RC_OK});
  }

  for (const ReturnCodeCase& c : all) {
    SCOPED_TRACE(std::string(c.name) + ", function " + std::to_string(c.code));
    // Rows take slots and arm failures, so each one starts from an empty engine and module.
    ddeml_reset();
    ResetStateForTesting();
    auto request = NewRequest();
    c.setup(*request);
    EXPECT_EQ(Call(*request, c.code), c.expected);
  }
}

// Functions that make no test of their own answer DDESUB_RC_BAD_SLOT for a slot number
// outside 1 to 10 and leave DDEML alone.
TEST_F(DispatcherTest, UntestedFunctionsRefuseSlotNumbersOutOfRange) {
  for (uint16_t code : {2, 5, 6, 13, 14, 16, 17, 18}) {
    for (uint8_t number : {0, 11, 255}) {
      SCOPED_TRACE("function " + std::to_string(code) + ", slot " + std::to_string(number));
      ddeml_reset();
      ResetStateForTesting();
      auto request = NewRequest();
      TakeOtherRoleSlot(*request);  // slot 1 in use, so a stray call would reach DDEML
      request->slotNumber = number;
      // Connect list names its slot in this field and the other functions in slotNumber, so both
      // get the bad number.
      request->connectSlotNumber = number;
      // Counted after slot 1 was taken, since that made DDEML calls of its own.
      const unsigned long calls = TotalDdemlCalls();
      EXPECT_EQ(Call(*request, code), DDESUB_RC_BAD_SLOT);
      EXPECT_EQ(TotalDdemlCalls(), calls);
      EXPECT_EQ(State().instanceCount, 1);
      EXPECT_EQ(request->dataLength[0], 0) << "no data handle was made";
    }
  }
}

TEST_F(DispatcherTest, SlotCheckMakesTheNamedSlotCurrent) {
  auto request = NewRequest();
  TakeOtherRoleSlot(*request);
  TakeOtherRoleSlot(*request);
  // Place counts from 0, so this is slot 2, the one taken last.
  ASSERT_EQ(Place(State().currentSlot), 1u);

  request->slotNumber = 7;  // free: check fails after the slot became current
  request->role = DDESUB_ROLE_CLIENT;
  EXPECT_EQ(Call(*request, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_BAD_SLOT);
  EXPECT_EQ(Place(State().currentSlot), 6u);

  request->slotNumber = 11;  // out of range: current slot kept
  EXPECT_EQ(Call(*request, DDESUB_CREATE_ITEM_HANDLE), DDESUB_RC_BAD_SLOT);
  EXPECT_EQ(Place(State().currentSlot), 6u);

  request->slotNumber = 1;  // data handles and connect lists leave it alone
  // Slots 1 and 2 would show as places 0 and 1; the 6 expected below means neither call moved the
  // current slot.
  request->connectSlotNumber = 2;
  Call(*request, DDESUB_CREATE_DATA_HANDLE);
  Call(*request, DDESUB_CONNECT_LIST);
  EXPECT_EQ(Place(State().currentSlot), 6u);

  request->slotNumber = 2;
  // This function does move it, and place 1 is slot 2.
  Call(*request, DDESUB_QUERY_NEXT_SERVER);
  EXPECT_EQ(Place(State().currentSlot), 1u);
}

}  // namespace
}  // namespace ruzid::ddesub::test
