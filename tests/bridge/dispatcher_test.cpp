// The entry and the dispatcher: first-call set-up, folding, the code table,
// unknown codes, "hold"/"resm", omitted parameters, and the lines traced
// around each request at every level.
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using namespace std::string_view_literals;

// Builds the 64-character line expected in the trace, with the number right-aligned in 8 columns.
// For "abcd" and "10001" that is 10 + 4 + 19 characters, 3 spaces and 5 digits, 41 in all, then 23
// spaces. The number may have at most 8 characters: a longer one would wrap the unsigned
// subtraction and make the string constructor throw.
std::string Line(const std::string& code, const std::string& number) {
  std::string line =
      "Function: " + code + " Ruzid-Return-Code " + std::string(8 - number.size(), ' ') + number;
  return line + std::string(64 - line.size(), ' ');
}

// Each code reaches its operation whatever its case; with no items, buffers
// or handle every operation gives a code that shows which one ran.
struct RoutingCase {
  // A string_view made with the sv suffix keeps its length, so codes with a zero byte inside stay
  // 4 bytes long. A plain C string would end at the zero.
  std::string_view code;  // exactly 4 bytes
  uint32_t count;
  uint16_t expected;
};

void PrintTo(const RoutingCase& c, std::ostream* os) {
  *os << "code " << ::testing::PrintToString(std::string(c.code)) << " count " << c.count;
}

class DispatchRouting : public BridgeTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(DispatchRouting, FoldsTheCodeAndRunsItsOperation) {
  const RoutingCase& c = GetParam();
  BridgeRequest r = HandleRequest("", 0, c.count);
  // The code is copied as raw bytes because some cases hold zeros, which a C string would cut
  // short.
  std::memcpy(r.functionCode, c.code.data(), 4);
  const BridgeRequest before = r;
  // 4242 is not an expected result of any case, so a return code left unwritten shows up, even for
  // "hold", where 0 is expected.
  r.returnCode = 4242;  // the dispatcher clears it first
  Ruzid(r);
  EXPECT_EQ(+r.returnCode, c.expected) << c.code;
  EXPECT_EQ(std::memcmp(r.functionCode, before.functionCode, 4), 0) << "caller's bytes kept";
}

// The fourth byte of "xqt " has to be a space: zero, 'x' and '_' in its place are unknown codes.
// Only ASCII capitals fold. 0xD4, 0xC5 and 0xC4 are 'T', 'E' and 'D' with the top bit set, so
// ignoring that bit would wrongly turn those two cases into "term" and "hold".
INSTANTIATE_TEST_SUITE_P(Codes, DispatchRouting,
                         ::testing::Values(RoutingCase{"clnt"sv, 1, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"CLNT"sv, 1, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"Clnt"sv, 1, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"disc"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"DISC"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"recv"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"rqst"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"POKE"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"xqt "sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"XQT "sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"xqt\0"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"XQT\0"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"xqtx"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"xqt_"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"hold"sv, 0, 0}, RoutingCase{"RESM"sv, 0, 0},
                                           RoutingCase{"term"sv, 0, 0}, RoutingCase{"TrMc"sv, 0, 0},
                                           RoutingCase{"filt"sv, 0, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"srvr"sv, 2, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"SRVR"sv, 2, RUZID_MISSING_PARAMETER},
                                           RoutingCase{"updt"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"xrqs"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"PRQS"sv, 0, RUZID_BAD_HANDLE},
                                           RoutingCase{"abcd"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"cln\x01"sv, 1, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"    "sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"\0\0\0\0"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"\xD4\xC5RM"sv, 0, RUZID_UNKNOWN_FUNCTION},
                                           RoutingCase{"hol\xC4"sv, 0, RUZID_UNKNOWN_FUNCTION}));

// The key is made of all four bytes at once: a code with any byte value in
// any position has the key of exactly the codes it folds to.
TEST(CodeKey, MatchesACodeExactlyWhenTheFoldedCodeIsIt) {
  // The folding is spelled out here, independent of locale and of the code under test: 'A' to 'Z'
  // gain 32, so 'C' (67) becomes 'c' (99), and any other byte stays as it is.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const char* code : bridge::kFunctionCodes) {
    for (int position = 0; position < 4; ++position) {
      for (int value = 0; value < 256; ++value) {
        char asked[4];
        std::memcpy(asked, code, 4);
        asked[position] = static_cast<char>(value);
        // Each altered code is held against the whole table and not just the code it came from,
        // because changing one byte can turn one code into another, as 'p' does to the first byte
        // of "xrqs".
        for (const char* other : bridge::kFunctionCodes) {
          bool folds = true;
          for (int k = 0; k < 4; ++k) folds = folds && fold(asked[k]) == other[k];
          // The equality works both ways: keys must match where the folded bytes match and differ
          // everywhere else. "holD" has the key of "hold", while "hol" followed by 0xC4 must not.
          // ASSERT stops at the first mismatch, which keeps a broken key from printing thousands
          // of failures.
          ASSERT_EQ(bridge::CodeKey(asked) == bridge::CodeWord(other), folds)
              << "byte " << value << " at " << position << " of " << code << " against " << other;
        }
      }
    }
  }
}

TEST_F(BridgeTest, HoldAndResumeChangeOnlyTheHoldFlag) {
  // Handle 77 and count 5 mean nothing to "hold"; they are there to show that the request's other
  // fields come back unchanged.
  BridgeRequest r = HandleRequest("hold", 77, 5);
  Ruzid(r);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(bridge::State().holdEvents, 1);
  EXPECT_EQ(+r.handle, 77u);
  EXPECT_EQ(+r.count, 5u);
  Simple("HOLD");
  // The flag is set and not counted, so a second hold leaves it at 1 and a single "resm" is enough
  // to clear it.
  EXPECT_EQ(bridge::State().holdEvents, 1);
  EXPECT_EQ(Simple("resm"), 0);
  EXPECT_EQ(bridge::State().holdEvents, 0) << "two holds and one resume leave events on";
}

struct TraceCase {
  const char* gxddesw;  // null: unset
  const char* code;
  std::vector<std::string> lines;
};

void PrintTo(const TraceCase& c, std::ostream* os) {
  *os << "GXDDESW " << (c.gxddesw ? c.gxddesw : "(unset)") << " code " << c.code;
}

class DispatchTrace : public BridgeTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(DispatchTrace, WritesTheLinesOfItsLevel) {
  const TraceCase& c = GetParam();
  // The variable has to be set before the call, since the level is read at the first call and
  // kept.
  if (c.gxddesw != nullptr) setenv("GXDDESW", c.gxddesw, 1);
  BridgeRequest r = HandleRequest(c.code);
  Ruzid(r);
  EXPECT_EQ(host_.TraceLines(), c.lines) << (c.gxddesw ? c.gxddesw : "(unset)") << " " << c.code;
  // Each trace line reaches the host as one request 7005. At levels that write nothing this loop
  // has no turns, and the comparison above is the whole test.
  for (const HostCall& call : host_.Requests(7005)) {
    EXPECT_EQ(+call.blockIn.hostHandle, +context_.hostHandle);
    EXPECT_EQ(+call.blockIn.hostObject, 0u);
    EXPECT_EQ(call.traceTitle, "RUZID               ");
    const std::array<uint8_t, 10> params = call.messageParameters;
    // The parameters are read as little-endian fields: four bytes, then two of two bytes each. The
    // 20 and 64 agree with the length of the title and of a line made by Line().
    EXPECT_EQ(params[0] | params[1] << 8 | params[2] << 16 | params[3] << 24, 6);
    EXPECT_EQ(params[4] | params[5] << 8, 20);
    EXPECT_EQ(params[6] | params[7] << 8, 64);
  }
}

// Level 1 writes a line only after a failure. Level 2 adds a line with 0 before every request, so
// "hold" gives one line and "abcd" two. Level 3 writes the line after a success too. Only the
// first character of GXDDESW counts: "2abc" acts as 2 and "31" as 3, while "4", an empty value and
// an unset one trace nothing. The code appears as the caller wrote it, unfolded, as "DiSc" shows.
INSTANTIATE_TEST_SUITE_P(
    Levels, DispatchTrace,
    ::testing::Values(TraceCase{nullptr, "abcd", {}}, TraceCase{"0", "abcd", {}},
                      TraceCase{"4", "abcd", {}}, TraceCase{"", "abcd", {}},
                      TraceCase{"1", "hold", {}}, TraceCase{"1", "abcd", {Line("abcd", "10001")}},
                      TraceCase{"1", "DiSc", {Line("DiSc", "10004")}},
                      TraceCase{"2", "hold", {Line("hold", "0")}},
                      TraceCase{"2abc", "ABCD", {Line("ABCD", "0"), Line("ABCD", "10001")}},
                      TraceCase{"3", "Hold", {Line("Hold", "0"), Line("Hold", "0")}},
                      TraceCase{"3", "abcd", {Line("abcd", "0"), Line("abcd", "10001")}},
                      TraceCase{"31", "xqt?", {Line("xqt?", "0"), Line("xqt?", "10001")}}));

TEST_F(BridgeTest, TraceLevelIsReadOnceAtTheFirstCall) {
  setenv("GXDDESW", "1", 1);
  Simple("abcd");
  setenv("GXDDESW", "3", 1);
  Simple("abcd");
  // Had the second call read the new value 3, it would have written two lines and made the total
  // three.
  EXPECT_EQ(host_.TraceLines().size(), 2u) << "still level 1: one result line per failure";
  EXPECT_EQ(bridge::State().traceLevel, bridge::trace::TraceLevel::kFailures);
}

TEST_F(BridgeTest, FirstCallRegistersTheTermEntryUntracedAndSavesTheHostHandle) {
  // Level 3 traces the most, so a registration that was traced would be sure to appear among the
  // lines searched below.
  setenv("GXDDESW", "3", 1);
  HostContext first = MakeHostContext(0xA1B2C3D4, "FIRST");
  BridgeRequest r = HandleRequest("hold");
  Ruzid(first, r);
  const std::vector<HostCall> regs = host_.Registrations();
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].code, 2);
  EXPECT_EQ(regs[0].value, 0u);
  EXPECT_EQ(regs[0].entry, &RUZID0TERM);
  // The registration comes before any trace line and is not traced itself.
  ASSERT_FALSE(host_.Calls().empty());
  // The platform is asked about before anything is registered, so a refused platform leaves no
  // term entry with the host.
  EXPECT_EQ(host_.Calls()[0].routine, HostRoutine::kOsInfo);
  EXPECT_EQ(host_.Calls()[1].routine, HostRoutine::kRegisterCd);
  for (const std::string& line : host_.TraceLines())
    EXPECT_EQ(line.find("GxRegisterCd"), std::string::npos);
  EXPECT_EQ(host_.Calls()[0].osBlockIn[0], 0);
  EXPECT_EQ(host_.Calls()[0].osBlockIn[1], 13);

  // Clearing the recorded calls makes the checks below see the second request alone.
  host_.Clear();
  BridgeRequest again = HandleRequest("resm");
  Ruzid(again);  // another host record: the saved handle stays the first one
  EXPECT_TRUE(host_.Registrations().empty());
  EXPECT_TRUE(host_.CallsOf(HostRoutine::kOsInfo).empty());
  // Without this the loop could pass with nothing to look at; level 3 guarantees lines for "resm".
  ASSERT_FALSE(host_.Requests(7005).empty());
  for (const HostCall& call : host_.Requests(7005))
    EXPECT_EQ(+call.blockIn.hostHandle, 0xA1B2C3D4u);
}

struct OsCase {
  bool hasOsInfo;
  uint8_t type;
  uint16_t expected;
};

void PrintTo(const OsCase& c, std::ostream* os) {
  *os << (c.hasOsInfo ? "type " + std::to_string(c.type) : std::string("no GxOsInfo"));
}

class PlatformCheck : public BridgeTest, public ::testing::WithParamInterface<OsCase> {};

TEST_P(PlatformCheck, AcceptsFiveAnd131AndAHostWithoutTheService) {
  const OsCase& c = GetParam();
  // The first flag says whether the host offers GxOsInfo. Without it the type set on the next line
  // is never consulted, which is why type 0 is accepted in that case and refused when the service
  // exists.
  host_.Bind({c.hasOsInfo, true, true});
  host_.SetOsType(c.type);
  setenv("GXDDESW", "3", 1);
  // A record planted before the first call shows whether a refusal touches the tables.
  bridge::State().clientTable[4] = bridge::AllocateRecord(bridge::Side::kClient, 0);
  BridgeRequest r = HandleRequest("hold");
  Ruzid(r);
  EXPECT_EQ(+r.returnCode, c.expected);
  if (c.expected == RUZID_UNSUPPORTED_OS) {
    // A refusal leaves the module uninitialised, and that is what makes the next call ask again.
    // The trace level stays off although GXDDESW is 3, and the hold flag stays clear because
    // "hold" itself never ran.
    EXPECT_EQ(bridge::State().initialised, 0);
    EXPECT_EQ(bridge::State().holdEvents, 0);
    EXPECT_EQ(bridge::State().traceLevel, bridge::trace::TraceLevel::kOff);
    EXPECT_NE(bridge::State().clientTable[4], nullptr) << "tables untouched";
    EXPECT_TRUE(host_.Registrations().empty());
    EXPECT_TRUE(host_.TraceLines().empty());
    // The next call checks again.
    host_.SetOsType(5);
    BridgeRequest next = HandleRequest("hold");
    Ruzid(next);
    EXPECT_EQ(+next.returnCode, 0);
    EXPECT_EQ(bridge::State().initialised, 1);
  } else {
    EXPECT_EQ(bridge::State().initialised, 1);
    EXPECT_EQ(bridge::State().holdEvents, 1);
    EXPECT_EQ(host_.Registrations().size(), 1u);
  }
}

// The values beside the accepted ones, 4, 6 and 130, and both ends of the byte, 0 and 255, show
// that two exact types are accepted and not a range.
INSTANTIATE_TEST_SUITE_P(Types, PlatformCheck,
                         ::testing::Values(OsCase{true, 131, 0}, OsCase{true, 5, 0},
                                           OsCase{false, 0, 0},
                                           OsCase{true, 0, RUZID_UNSUPPORTED_OS},
                                           OsCase{true, 4, RUZID_UNSUPPORTED_OS},
                                           OsCase{true, 6, RUZID_UNSUPPORTED_OS},
                                           OsCase{true, 130, RUZID_UNSUPPORTED_OS},
                                           OsCase{true, 255, RUZID_UNSUPPORTED_OS}));

TEST_F(BridgeTest, RefusedPlatformGivesEveryCall10006) {
  host_.SetOsType(9);
  // 77 tells the function's own result, taken from the host routine, apart from the return code
  // written into the request.
  host_.SetResult(77);
  // The unknown code "abcd" also gets 10006, so the platform is checked before the code is looked
  // up.
  for (const char* code : {"hold", "clnt", "abcd", "term"}) {
    BridgeRequest r = HandleRequest(code);
    EXPECT_EQ(Ruzid(r), 77) << code << ": the result of GxOsInfo, the one routine called";
    EXPECT_EQ(+r.returnCode, RUZID_UNSUPPORTED_OS) << code;
  }
  // Four calls ask four times: a refusal is not remembered.
  EXPECT_EQ(host_.CallsOf(HostRoutine::kOsInfo).size(), 4u);
  EXPECT_TRUE(host_.CallsOf(HostRoutine::kTessel2).empty());
}

TEST_F(BridgeTest, OmittedParametersGiveAReturnCodeAndNoFault) {
  BridgeRequest r = HandleRequest("hold");
  EXPECT_NO_FATAL_FAILURE(
      RUZID(nullptr, &r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // Without a host record the request can still carry the answer.
  EXPECT_EQ(+r.returnCode, RUZID_MISSING_PARAMETER);
  // Without a request there is nowhere to put a return code, so the test asks only that the call
  // comes back.
  EXPECT_NO_FATAL_FAILURE(
      RUZID(&context_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  // Operations that need nothing beyond the request accept the omission.
  for (const char* code : {"hold", "resm", "term", "trmc"}) EXPECT_EQ(Simple(code), 0) << code;
  EXPECT_EQ(Simple("disc", 1025), RUZID_BAD_HANDLE);
  // Data operations on an open conversation without their parameters.
  auto& table = bridge::State().clientTable;
  // A record put in by hand lets handle 1025 pass the handle check that refused it for "disc" just
  // above, so the data operations get as far as their missing parameters.
  table[0] = bridge::AllocateRecord(bridge::Side::kClient, 1);
  table[0]->itemCount = 1;
  for (const char* code : {"recv", "rqst", "poke", "xqt "}) {
    BridgeRequest d = HandleRequest(code, 1025, 1);
    Ruzid(d);
    EXPECT_EQ(+d.returnCode, RUZID_MISSING_PARAMETER) << code;
    // The count goes in as 1 and has to come back as 0, so a caller that reads only the count sees
    // that no item was handled.
    EXPECT_EQ(+d.count, 0u) << code;
  }
  table[0].Reset();
}

}  // namespace
}  // namespace ruzid::test
