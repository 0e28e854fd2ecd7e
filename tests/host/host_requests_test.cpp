// Each host request: the block fields it sets (and those it must leave), the
// further arguments it passes, and what happens when the host lacks the
// routine. Everything goes through the recording host.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge/host/host_requests.h"
#include "bridge/host/host_routines.h"
#include "bridge/host/last_result.h"
#include "tests/support/dde_names.h"
#include "tests/support/recording_host.h"

namespace ruzid::host {
namespace {

using test::HostCall;
using test::HostRoutine;
using test::HostRoutinesPresent;
using test::RecordingHost;

// A block whose every field holds a value no request sets, so that a field a
// request wrongly touches shows.
constexpr HostCallBlock kBefore{0xAAAA, 0x5555, 0x11111111u, 0x22222222u, 0x33333333u};

// A byte compare is exact here because the five fields, 2 + 2 + 4 + 4 + 4 bytes, fill the 16-byte
// block and leave no padding to differ.
bool operator==(const HostCallBlock& a, const HostCallBlock& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Spells a block out in decimal for failure messages, so kBefore's 0xAAAA reads as 43690 and its
// 0x5555 as 21845.
std::string Show(const HostCallBlock& b) {
  return "{fn " + std::to_string(b.hostFunction) + ", status " + std::to_string(b.hostStatus) +
         ", target " + std::to_string(b.hostTarget) + ", object " + std::to_string(b.hostObject) +
         ", handle " + std::to_string(b.hostHandle) + "}";
}

// Storage the requests write into or pass on.
struct Buffers {
  // Filled with dots rather than zeros, so that even a zero byte written by the host would show.
  std::array<uint8_t, 32> value{};
  char title[20];
  char text[64];
  // Neither text ends in a zero byte: SetField pads with spaces to the full 20 and 64 bytes, so a
  // reader has to be given the widths.
  Buffers() {
    value.fill('.');
    test::SetField(title, "RUZID");
    test::SetField(text, "Function: clnt Ruzid-Return-Code        0");
  }
};

// One row per request. The looping tests run the same row with the host answering, with the host
// failing, and with the routine absent.
struct RequestCase {
  const char* name;
  std::function<HostAnswer(Buffers&)> make;  // on the running block
  HostCallBlock expectedIn;                  // the block as the host must see it
  std::array<bool, 3> expectedArguments;     // arguments 2, 3, 4 present
};

std::vector<RequestCase> RequestCases() {
  return {
      {"21 client item",
       [](Buffers&) {
         return RegisterClientItem(HostObject{7, 900});
       },
       {21, 0x5555, 7, 0x22222222u, 900},
       {false, false, false}},
      {"21 server item",
       [](Buffers&) {
         return RegisterServerItem(HostObject{8, 901});
       },
       {21, 0x5555, 8, 0x22222222u, 901},
       {true, true, false}},
      {"1008 post event",
       [](Buffers&) {
         return PostEvent(FormEvent{902, 0x1234, 9, 3, 5, 2, 0xABC});
       },
       {1008, 0x5555, 0, 0x1234, 902},
       {true, true, false}},
      {"3001 release item",
       [](Buffers&) {
         return ReleaseItem(HostObject{10, 903});
       },
       {3001, 0x5555, 10, 0x22222222u, 903},
       {true, false, false}},
      {"3155 fetch text",
       [](Buffers& s) {
         return FetchText(TextFetch::kFetchText, HostObject{11, 904}, 5, s.value.data());
       },
       {3155, 0x5555, 11, 0x22222222u, 904},
       {true, true, false}},
      {"3257 fetch text",
       [](Buffers& s) {
         return FetchText(TextFetch::kFetchTextAlt, HostObject{12, 905}, 5, s.value.data());
       },
       {3257, 0x5555, 12, 0x22222222u, 905},
       {true, true, false}},
      {"7005 show trace",
       [](Buffers& s) { return ShowTrace(906, s.title, s.text); },
       {7005, 0x5555, 0x11111111u, 0, 906},
       {true, true, true}},
  };
}

TEST(HostRequest, SetsOnlyItsFieldsAndPassesTheBlockItself) {
  for (const RequestCase& c : RequestCases()) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.SetStatus(c.expectedIn.hostFunction, 0);
    // The running block outlives each request, so it is refilled for every case; otherwise fields
    // set by the previous case would pass for leftovers.
    CallBlockForTesting() = kBefore;
    Buffers buffers;
    c.make(buffers);
    // An assertion that stops the test, because the next line indexes the first call.
    ASSERT_EQ(host.Calls().size(), 1u);
    const HostCall& call = host.Calls()[0];
    EXPECT_EQ(call.routine, HostRoutine::kTessel2);
    EXPECT_TRUE(call.blockIn == c.expectedIn) << Show(call.blockIn);
    // The host must be given the running block itself and not a copy, as it writes its answer
    // there.
    EXPECT_EQ(call.blockAddress, &CallBlockForTesting());
    EXPECT_EQ(call.argPresent, c.expectedArguments);
  }
}

TEST(HostRequest, KeepsWhatTheHostAnsweredAndReturnsItsResult) {
  for (const RequestCase& c : RequestCases()) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.SetStatus(c.expectedIn.hostFunction, 4321);
    // The routine's return value and the block's status are separate answers: -77 must reach
    // LastResult, and 4321 must reach the block and the HostAnswer.
    host.SetResult(-77);
    CallBlockForTesting() = kBefore;
    Buffers buffers;
    const HostAnswer answer = c.make(buffers);
    EXPECT_EQ(LastResult(), -77);
    const HostCallBlock& block = CallBlockForTesting();
    EXPECT_EQ(block.hostStatus, 4321);
    EXPECT_EQ(answer.status, 4321);
    EXPECT_EQ(answer.object, block.hostObject);
    ASSERT_EQ(host.Calls().size(), 1u);
    // Compares the block with what it held when the host was done, so a request that altered it
    // after the call would fail here.
    EXPECT_TRUE(block == host.Calls()[0].blockOut) << Show(block);
  }
}

TEST(HostRequest, WithoutTessel2IsSkippedAndLeavesTheBlockUntouched) {
  for (const RequestCase& c : RequestCases()) {
    SCOPED_TRACE(c.name);
    RecordingHost host(HostRoutinesPresent{.tessel2 = false});
    CallBlockForTesting() = kBefore;
    Buffers buffers;
    // A second set built the same way serves as the reference for the value bytes.
    const Buffers untouched;
    // A leftover 99 shows that a skipped request sets the last result to 0 instead of leaving it
    // as it was.
    RecordResult(99);
    const HostAnswer answer = c.make(buffers);
    EXPECT_EQ(LastResult(), 0);
    // With no call made, the answer just repeats the block as it stood, here 0x5555 and
    // 0x22222222. A caller cannot tell from the status alone that nothing was asked.
    EXPECT_EQ(answer.status, kBefore.hostStatus);
    EXPECT_EQ(answer.object, kBefore.hostObject);
    const HostCallBlock& block = CallBlockForTesting();
    EXPECT_TRUE(block == kBefore) << Show(block);
    EXPECT_EQ(buffers.value, untouched.value);
    EXPECT_TRUE(host.Calls().empty());
  }
}

TEST(HostRequest, RegisterItemWritesTheObjectOnlyThroughTheHost) {
  RecordingHost host;
  // Sets the object for target 7 only; target 8 below falls back to the recording host's default.
  host.SetObject(7, 0xC0FFEEu);
  CallBlockForTesting() = kBefore;
  EXPECT_EQ(RegisterClientItem(HostObject{7, 1}).object, 0xC0FFEEu);
  EXPECT_EQ(RegisterClientItem(HostObject{8, 1}).object, RecordingHost::DefaultObjectFor(8));

  host.SetStatus(21, 9, 1);  // refused: the host leaves hostObject alone
  // The refused request returns the object of the request before it, for target 8, because the
  // running block still holds it. An object is therefore only meaningful together with a status
  // that says it was granted.
  const HostAnswer refused = RegisterServerItem(HostObject{9, 1});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.object, RecordingHost::DefaultObjectFor(8));
}

TEST(HostRequest, ServerItemPassesStatusTextAndTheBlocksOwnStatusField) {
  RecordingHost host;
  CallBlockForTesting() = kBefore;
  RegisterServerItem(HostObject{8, 901});
  const HostCall call = host.Requests(21).at(0);
  // The trailing space is part of the text that is passed.
  EXPECT_EQ(call.statusText, "status ");
  EXPECT_TRUE(call.statusArgIsBlockStatus);

  // The same object registered as a client is the second call numbered 21, hence index 1 below. It
  // must carry neither of the server's arguments.
  RegisterClientItem(HostObject{8, 901});
  const HostCall client = host.Requests(21).at(1);
  EXPECT_TRUE(client.statusText.empty());
  EXPECT_FALSE(client.statusArgIsBlockStatus);
}

TEST(HostRequest, PostEventPassesAddressAndRecord) {
  RecordingHost host;
  // The values differ in every field, so two swapped fields would show, and the bytes within the
  // wide ones differ too, so a wrong width or byte order would as well.
  PostEvent(FormEvent{902, 0x01020304u, 0x0A0B0C0Du, 0x1122, 4, 6, 0xDEADBEEFu});
  const std::vector<test::PostedEvent> events = host.PostedEvents();
  ASSERT_EQ(events.size(), 1u);
  const test::PostedEvent& e = events[0];
  EXPECT_EQ(e.block.hostFunction, 1008);
  EXPECT_EQ(e.eventObject, 0x01020304u);
  EXPECT_EQ(e.eventTarget, 0x0A0B0C0Du);
  EXPECT_EQ(e.addressZero, 0u);
  EXPECT_EQ(e.recordZero, 0u);
  EXPECT_EQ(e.userValue, 0x1122);
  EXPECT_EQ(e.eventType, 4);
  EXPECT_EQ(e.itemNumber, 6);
  EXPECT_EQ(e.hszItem, 0xDEADBEEFu);
  // These are the last eight bytes of the 22-byte event record, after hszItem at offset 10, and
  // they must be zero.
  EXPECT_EQ(e.recordTail, (std::array<uint8_t, 8>{}));
}

TEST(HostRequest, ReleaseItemPassesAZeroField) {
  RecordingHost host;
  ReleaseItem(HostObject{10, 903});
  const HostCall call = host.Requests(3001).at(0);
  // The single further argument of this request, the one marked present in its row of
  // RequestCases, must lead the host to a zero.
  EXPECT_EQ(call.releaseField, 0);
}

// The two fetch requests pass records of different size with the length at a different offset, 16
// in one and 14 in the other, so a record built for one does not suit the other.
struct FetchCase {
  uint16_t request;
  size_t recordSize;
  size_t lengthOffset;
};

TEST(HostRequest, FetchTextPassesItsRecordAndTheValueBlock) {
  for (const FetchCase& c : {FetchCase{3155, 34, 16}, FetchCase{3257, 36, 14}}) {
    SCOPED_TRACE(c.request);
    RecordingHost host;
    host.SetText(11, "HELLO WORLD");  // longer than the length given
    std::array<uint8_t, 16> value;
    value.fill('.');
    FetchText(static_cast<TextFetch>(c.request), HostObject{11, 904}, 0x0105, value.data());
    const HostCall call = host.Requests(c.request).at(0);
    ASSERT_EQ(call.fetchRecord.size(), c.recordSize);
    for (size_t i = 0; i < c.recordSize; ++i) {
      const uint8_t expected = i == c.lengthOffset ? 0x05 : i == c.lengthOffset + 1 ? 0x01 : 0;
      EXPECT_EQ(call.fetchRecord[i], expected) << "byte " << i;
    }
    EXPECT_EQ(call.fetchLength, 0x0105);
    EXPECT_EQ(call.valueBlock, value.data());
  }
}

TEST(HostRequest, FetchTextHostWritesAtMostTheLength) {
  RecordingHost host;
  host.SetText(11, "HELLO WORLD");
  std::array<uint8_t, 16> value;
  value.fill('.');
  FetchText(TextFetch::kFetchText, HostObject{11, 904}, 5, value.data());
  EXPECT_EQ(test::RawField(value.data(), value.size()), "HELLO...........");
  EXPECT_EQ(host.Requests(3155).at(0).valueWritten, "HELLO");
}

TEST(HostRequest, ShowTracePassesParametersTitleAndText) {
  RecordingHost host;
  Buffers buffers;
  ShowTrace(906, buffers.title, buffers.text);
  const HostCall call = host.Requests(7005).at(0);
  // Read as little-endian 16-bit numbers, the last four bytes are 20 and 64, the widths of the
  // title and text fields.
  const std::array<uint8_t, 8> parameters{6, 0, 0, 0, 20, 0, 64, 0};
  EXPECT_EQ(0, std::memcmp(call.messageParameters.data(), parameters.data(), 8));
  // Both fields are compared with their padding, since the host receives them at full width.
  EXPECT_EQ(call.traceTitle, test::RawField(buffers.title, 20));
  EXPECT_EQ(call.traceText, test::RawField(buffers.text, 64));
  EXPECT_EQ(host.TraceLines(), std::vector<std::string>{call.traceText});
}

TEST(HostOsInfo, PassesALengthPrefixedBlockAndReturnsTheHostsCode) {
  // Type 0 is among the cases because it is a valid answer and must come back as a value, distinct
  // from the empty optional of an absent routine.
  for (uint8_t type : {uint8_t{5}, uint8_t{131}, uint8_t{7}, uint8_t{0}}) {
    // Converted to int so that the trace prints a number and not a character.
    SCOPED_TRACE(int{type});
    RecordingHost host;
    host.SetOsType(type);
    host.SetResult(55);
    EXPECT_EQ(QueryOsType(), type);
    EXPECT_EQ(LastResult(), 55);
    const HostCall call = host.CallsOf(HostRoutine::kOsInfo).at(0);
    // The first two bytes, high byte first, give 13, the size of the whole block; the remaining
    // eleven are zero.
    const std::array<uint8_t, 13> expected{0, 13};
    EXPECT_EQ(call.osBlockIn, expected);
  }
}

TEST(HostOsInfo, AbsentRoutineGivesNoCode) {
  RecordingHost host(HostRoutinesPresent{.osInfo = false});
  // The stale 99 must become 0, as for a skipped request.
  RecordResult(99);
  EXPECT_EQ(QueryOsType(), std::nullopt);
  EXPECT_EQ(LastResult(), 0);
  EXPECT_TRUE(host.Calls().empty());
}

// The registration tests compare the entries by address. Their different return values keep the
// two bodies distinct, so a linker that folds identical functions cannot merge them.
int32_t EntryA(void*, void*, void*) {
  return 1;
}
int32_t EntryB(void*, void*, void*) {
  return 2;
}

TEST(HostRegisterCd, PassesCodeValueAndEntry) {
  struct Case {
    uint8_t code;
    uint32_t value;
    RuzidHostEntry entry;
  };
  RecordingHost host;
  host.SetResult(12);
  const std::vector<Case> cases{{kRegisterTerm, 0, &EntryA},
                                {kRegisterUpdate, 0xFEDCBA98u, &EntryB},
                                {kWithdrawUpdate, 42, &EntryB}};
  for (const Case& c : cases) {
    // Reset for each case, so that every 12 read below comes from its own call.
    RecordResult(0);
    RegisterEntry(c.code, c.value, c.entry);
    EXPECT_EQ(LastResult(), 12);
  }
  const std::vector<HostCall> calls = host.Registrations();
  // Stops the test on a wrong count, because the loop indexes both lists by the same number.
  ASSERT_EQ(calls.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(calls[i].code, cases[i].code);
    EXPECT_EQ(calls[i].value, cases[i].value);
    EXPECT_EQ(calls[i].entry, cases[i].entry);
  }
}

TEST(HostRegisterCd, AbsentRoutineIsSkipped) {
  RecordingHost host(HostRoutinesPresent{.registerCd = false});
  RecordResult(99);
  RegisterEntry(kRegisterTerm, 0, &EntryA);
  EXPECT_EQ(LastResult(), 0);
  EXPECT_TRUE(host.Calls().empty());
}

TEST(RecordingHost, RecordsCallsInOrderAndRunsTheHookAfterRecording) {
  RecordingHost host;
  std::vector<size_t> recordedWhenHookRan;
  host.onTessel2 = [&](HostCallBlock* b, void*, void*, void*) {
    recordedWhenHookRan.push_back(host.Calls().size());
    if (b->hostFunction == kRequestRegisterItem) ReleaseItem(HostObject{3, 4});  // re-entrant
  };
  RegisterEntry(kRegisterTerm, 0, &EntryA);
  RegisterClientItem(HostObject{1, 2});
  ASSERT_EQ(host.Calls().size(), 3u);
  EXPECT_EQ(host.Calls()[0].routine, HostRoutine::kRegisterCd);
  EXPECT_EQ(host.Calls()[1].Request(), 21);
  EXPECT_EQ(host.Calls()[2].Request(), 3001);
  EXPECT_EQ(recordedWhenHookRan, (std::vector<size_t>{2, 3}));
  host.Clear();
  EXPECT_TRUE(host.Calls().empty());
}

TEST(RecordingHost, BindsItsRoutinesAndUnbindsOnDestruction) {
  {
    // The inner scope destroys the host before the last checks, which look at the bindings it
    // leaves behind.
    RecordingHost host(HostRoutinesPresent{.registerCd = false});
    EXPECT_EQ(Routines().osInfo, &RecordingHost::OsInfo);
    EXPECT_EQ(Routines().registerCd, nullptr);
    EXPECT_EQ(Routines().tessel2, &RecordingHost::Tessel2);
  }
  // This program exports no host routines, so the lookup finds none.
  EXPECT_EQ(Routines().osInfo, nullptr);
  EXPECT_EQ(Routines().tessel2, nullptr);
}

}  // namespace
}  // namespace ruzid::host
