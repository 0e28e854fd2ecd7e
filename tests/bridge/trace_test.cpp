// The trace lines, column by column, and the level GXDDESW selects.
#include <string>

#include "bridge/host/host_requests.h"
#include "bridge/trace.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

// A trace line is a fixed block of characters, so the string is built from its size: zero bytes
// inside the line and trailing spaces both survive for the column checks.
std::string Text(const bridge::trace::Line& line) {
  return std::string(line.data(), line.size());
}

// Only the first character counts: "2abc" gives level 2 and "31" level 3, while " 3" is off
// because the leading space is not skipped. Null, empty and every other first character tried here
// also mean off.
TEST(TraceLevel, FirstCharacterSelectsTheLevel) {
  using bridge::trace::TraceLevel;
  struct Case {
    const char* value;
    TraceLevel level;
  };
  constexpr TraceLevel kOff = TraceLevel::kOff;
  for (const Case& c :
       {Case{nullptr, kOff}, Case{"", kOff}, Case{"0", kOff}, Case{"1", TraceLevel::kFailures},
        Case{"2", TraceLevel::kRequests}, Case{"3", TraceLevel::kResults}, Case{"4", kOff},
        Case{"2abc", TraceLevel::kRequests}, Case{" 3", kOff}, Case{"31", TraceLevel::kResults},
        Case{"x1", kOff}, Case{"9", kOff}}) {
    EXPECT_EQ(bridge::trace::ParseLevel(c.value), c.level) << (c.value ? c.value : "(null)");
  }
}

TEST(TraceLines, RequestAndResultLineColumns) {
  const char code[4] = {'a', 'b', 'c', 'd'};
  const std::string line = Text(bridge::trace::RequestLine(code, 10001));
  ASSERT_EQ(line.size(), 64u);
  EXPECT_EQ(line.substr(0, 10), "Function: ");
  EXPECT_EQ(line.substr(10, 4), "abcd");
  EXPECT_EQ(line.substr(14, 19), " Ruzid-Return-Code ");
  EXPECT_EQ(line.substr(33, 8), "   10001");
  // The fields before the padding take 10 + 4 + 19 + 8 = 41 columns, which leaves 23 spaces up to
  // 64.
  EXPECT_EQ(line.substr(41), std::string(23, ' '));

  struct Case {
    uint16_t code;
    const char* field;
  };
  // 65535 is the largest value a uint16_t holds; its five digits still leave three leading spaces
  // in the field of 8.
  for (const Case& c : {Case{0, "       0"}, Case{7, "       7"}, Case{12007, "   12007"},
                        Case{65535, "   65535"}}) {
    EXPECT_EQ(Text(bridge::trace::RequestLine(code, c.code)).substr(33, 8), c.field);
  }
}

TEST(TraceLines, CodeShownExactlyAsWrittenEvenWithZeroBytes) {
  const char code[4] = {'X', '\0', 'q', '\t'};
  const std::string line = Text(bridge::trace::RequestLine(code, 0));
  // The expected string needs its explicit length of 4, or it would end at the zero byte after
  // "X".
  EXPECT_EQ(line.substr(10, 4), std::string("X\0q\t", 4));
  EXPECT_EQ(line.size(), 64u);
}

TEST(TraceLines, RegistrationLineColumns) {
  const std::string line = Text(bridge::trace::RegistrationLine({3, 12, "ruzid-update"}));
  // The name starts at column 32, so its 12 characters and 20 spaces fill the line to 64.
  EXPECT_EQ(line, "GxRegisterCd  3Handle 000000012 ruzid-update" + std::string(20, ' '));

  struct Case {
    uint8_t code;
    uint32_t value;
    const char* name;
    const char* expected;
  };
  // The number keeps its last nine digits: 4000000000 shows as 000000000 and 1234567891 as
  // 234567891.
  for (const Case& c :
       {Case{4, 4000000000u, "ruzid-update", "GxRegisterCd  4Handle 000000000 ruzid-update"},
        Case{2, 0, "ruzid-term", "GxRegisterCd  2Handle 000000000 ruzid-term"},
        Case{12, 1234567891u, "ruzid-update", "GxRegisterCd 12Handle 234567891 ruzid-update"},
        Case{3, 999999999u, "x", "GxRegisterCd  3Handle 999999999 x"}}) {
    std::string expected = c.expected;
    expected.resize(64, ' ');
    EXPECT_EQ(Text(bridge::trace::RegistrationLine({c.code, c.value, c.name})), expected);
  }
  // An entry name longer than its 32 columns is cut, never written past 64.
  const std::string longName(40, 'n');
  EXPECT_EQ(Text(bridge::trace::RegistrationLine({3, 1, longName})).substr(32),
            std::string(32, 'n'));
}

TEST_F(BridgeTest, ShowingALineKeepsTheTargetOfThePreviousRequest) {
  setenv("GXDDESW", "2", 1);
  Simple("hold");  // first call: the level is now 2
  // Both fields are set after the first call, so the values seen below come from here: the line's
  // request must keep the target but carry object 0.
  ruzid::host::CallBlockForTesting().hostTarget = 0x5150;
  ruzid::host::CallBlockForTesting().hostObject = 99;
  // Drops what "hold" recorded, so the single 7005 request counted below belongs to "resm".
  host_.Clear();
  Simple("resm");
  const auto calls = host_.Requests(7005);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(+calls[0].blockIn.hostFunction, 7005);
  EXPECT_EQ(+calls[0].blockIn.hostTarget, 0x5150u);
  EXPECT_EQ(+calls[0].blockIn.hostObject, 0u);
  EXPECT_EQ(calls[0].traceText.size(), 64u);
}

TEST_F(BridgeTest, TracingDoesNotDependOnTheHostAnswer) {
  setenv("GXDDESW", "3", 1);
  // The host answers the trace request with a failing status and a negative result, yet "hold"
  // must still return 0 and show both of its level 3 lines.
  host_.SetStatus(7005, 1);
  host_.SetResult(-5);
  BridgeRequest r = HandleRequest("hold");
  Ruzid(r);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(host_.TraceLines().size(), 2u);
}

}  // namespace
}  // namespace ruzid::test
