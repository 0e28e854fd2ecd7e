// formhost's host run-time, called as the bridge calls it: the answers the
// script sets, the text written for 3155/3257, registrations, events and
// trace lines.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formhost/script/host_runtime.h"

namespace ruzid::formhost {
namespace {

// Serves only as an address for the registration tests to compare.
int32_t RUZID_CDECL NoEntry(void*, void*, void*) {
  return 0;
}

class HostRuntimeTest : public ::testing::Test {
 protected:
  // The two forms have different host handles, 100 and 200, so a test can tell which form a
  // request was matched to.
  HostRuntimeTest() : transcript_(out_, TranscriptStyle::kReadable), host_(transcript_) {
    host_.NewForm("quotes", 100, "QUOTES001");
    host_.NewForm("trader", 200, "TRADER");
  }

  // Builds the block a request arrives in. hostObject starts as 0xDEAD so that a test can tell an
  // object the host wrote from one it left alone. Without a third argument the request comes from
  // the form "quotes".
  HostCallBlock Request(uint16_t number, uint32_t target, uint32_t hostHandle = 100) {
    HostCallBlock block{};
    block.hostFunction = number;
    block.hostStatus = 77;  // the host must overwrite it
    block.hostTarget = target;
    block.hostObject = 0xDEAD;
    block.hostHandle = hostHandle;
    return block;
  }

  // The order of these three matters: members are built in the order they are declared, and
  // transcript_ is given out_ while host_ is given transcript_.
  std::ostringstream out_;
  Transcript transcript_;
  HostRuntime host_;
};

TEST_F(HostRuntimeTest, FormRecordHoldsTheIdentityWhereTheTermEntryReadsIt) {
  const HostContext& context = host_.Forms()[1].context;
  EXPECT_EQ(context.hostHandle, 200u);
  // The owner is nine bytes padded with spaces and has no terminator, so "TRADER" is followed by
  // three spaces and the length must be given. The first eight of these bytes are repeated in
  // reserved4.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(context.ownerId), 9), "TRADER   ");
  EXPECT_EQ(std::memcmp(context.reserved4, context.ownerId, 8), 0);
}

struct BindCase {
  uint32_t target;
  uint16_t status;
  uint32_t object;  // hostObject after the answer
};

// HostRuntimeTest is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BindAnswers : public HostRuntimeTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindAnswers, Request21FollowsTheScriptsAnswers) {
  // The arguments are request number, target, status and object. Target 33 is refused with status
  // 1 and no object, and target 34 is accepted with object 5034. Target 12 has no answer set, so
  // it is accepted and its own number comes back as the object.
  host_.SetAnswer(21, 33, 1, std::nullopt);
  host_.SetAnswer(21, 34, 0, 5034);
  HostCallBlock block = Request(21, GetParam().target);
  host_.AnswerRequest(&block, nullptr, nullptr, nullptr);
  EXPECT_EQ(block.hostStatus, GetParam().status);
  EXPECT_EQ(block.hostObject, GetParam().object);
  // A request is recorded whatever its answer was, the refused one included.
  ASSERT_EQ(host_.requests.size(), 1u);
  EXPECT_EQ(host_.requests[0].target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(Table, BindAnswers,
                         ::testing::Values(BindCase{12, 0, 12},      // default: accepted
                                           BindCase{33, 1, 0xDEAD},  // refused: untouched
                                           BindCase{34, 0, 5034}));  // given object

TEST_F(HostRuntimeTest, AnswerForEveryTargetAppliesUnlessOneTargetHasItsOwn) {
  // No target means the answer holds for all of them. Target 13 falls back to this status 1, while
  // 12 has an entry of its own and gets 0.
  host_.SetAnswer(3001, std::nullopt, 1, std::nullopt);
  host_.SetAnswer(3001, 12, 0, std::nullopt);
  HostCallBlock other = Request(3001, 13);
  HostCallBlock own = Request(3001, 12);
  host_.AnswerRequest(&other, nullptr, nullptr, nullptr);
  host_.AnswerRequest(&own, nullptr, nullptr, nullptr);
  EXPECT_EQ(other.hostStatus, 1);
  EXPECT_EQ(own.hostStatus, 0);
}

TEST_F(HostRuntimeTest, ObjectTextIsWrittenWithinTheRoomEachRequestGives) {
  host_.SetObjectText(12, "101.75");
  for (uint16_t number : {3155, 3257}) {
    uint8_t record[36] = {};
    // The two requests keep the room for the text at different places in their records: byte 16
    // for 3155 and byte 14 for 3257.
    size_t offset = number == 3155 ? 16 : 14;
    record[offset] = 4;  // room for 4 bytes
    // The buffer is larger than the stated room and filled with spaces, so a write past the room
    // would show. Of "101.75" the first four bytes fit, and the last four spaces must survive.
    std::vector<uint8_t> value(8, ' ');
    HostCallBlock block = Request(number, 12);
    host_.AnswerRequest(&block, record, value.data(), nullptr);
    EXPECT_EQ(std::string(value.begin(), value.end()), "101.    ") << number;
    EXPECT_EQ(block.hostStatus, 0) << number;
  }
}

TEST_F(HostRuntimeTest, TwoBindingsOfOneObjectNeedTwoWithdrawals) {
  // Request 3 adds an update registration for an object and 4 withdraws one. They are counted: two
  // added and one withdrawn leave object 51 registered with its entry, and only the second
  // withdrawal removes it. Request 2 registers the term entry instead.
  host_.Registration(3, 51, &NoEntry);
  host_.Registration(3, 51, &NoEntry);
  host_.Registration(4, 51, &NoEntry);
  EXPECT_TRUE(host_.UpdateRegistered(51));
  EXPECT_EQ(host_.UpdateEntry(51), &NoEntry);
  host_.Registration(4, 51, &NoEntry);
  EXPECT_FALSE(host_.UpdateRegistered(51));
  host_.Registration(2, 0, &NoEntry);
  EXPECT_EQ(host_.TermEntry(), &NoEntry);
}

TEST_F(HostRuntimeTest, EventGoesToTheFormOfItsHostHandleWithTheStatusOf1008) {
  host_.SetAnswer(1008, std::nullopt, 1, std::nullopt);
  // The namer is called with the event while the request is answered, and the name it fills in
  // must be found in the stored event.
  host_.SetEventNamer([](FormEvent& event) { event.itemName = "price"; });
  EventAddress address{5012, 12, 0};
  EventRecord record{};
  record.userValue = 7;
  record.eventType = 5;
  record.itemNumber = 2;
  record.hszItem = 0xC001;
  // Handle 200 belongs to "trader", the second form, so an event that simply went to the first
  // form would fail the test.
  HostCallBlock block = Request(1008, 0, 200);
  host_.AnswerRequest(&block, &address, &record, nullptr);
  ASSERT_EQ(host_.events.size(), 1u);
  const FormEvent& event = host_.events[0];
  EXPECT_EQ(host_.FormName(event.form), "trader");
  EXPECT_EQ(event.userValue, 7u);
  EXPECT_EQ(event.eventType, 5u);
  EXPECT_EQ(event.itemNumber, 2u);
  EXPECT_EQ(event.hszItem, 0xC001u);
  EXPECT_EQ(event.eventObject, 5012u);
  EXPECT_EQ(event.eventTarget, 12u);
  EXPECT_EQ(event.itemName, "price");
  EXPECT_EQ(block.hostStatus, 1);
}

TEST_F(HostRuntimeTest, TraceLinesOfTheHostsOwnReadsAreShownButNotJournaled) {
  std::string text = "Function: recv Ruzid-Return-Code        0";
  // Trace text and title are passed as bare pointers to fields filled up with spaces, 64 and 20
  // bytes here, with no terminator needed after the title.
  text.resize(64, ' ');
  char title[20];
  std::memset(title, ' ', sizeof title);
  HostCallBlock block = Request(7005, 0);
  host_.AnswerRequest(&block, nullptr, title, text.data());
  // While this is on, trace lines still go to the transcript, marked as the host's own read, but
  // are not added to traces. That is why only the first of the two identical lines is counted.
  host_.SetHostReading(true);
  host_.AnswerRequest(&block, nullptr, title, text.data());
  host_.SetHostReading(false);
  ASSERT_EQ(host_.traces.size(), 1u);
  EXPECT_EQ(host_.traces[0], text);
  EXPECT_NE(out_.str().find("(the host's own read) (result) Function: recv"), std::string::npos);
}

// The request line and the result line of a call read alike; the transcript
// says which is which: the first "Function:" line of a call is its request
// line unless it carries a return code.
struct TraceCase {
  std::vector<std::string> lines;
  std::vector<std::string> marks;
};
class TraceMarks : public HostRuntimeTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(TraceMarks, EachLineSaysWhetherItIsTheRequestOrTheResult) {
  // Marks the start of a call, which decides which "Function:" line counts as the first.
  host_.BeginCall();
  char title[20];
  std::memset(title, ' ', sizeof title);
  for (std::string text : GetParam().lines) {
    text.resize(64, ' ');
    HostCallBlock block = Request(7005, 0);
    host_.AnswerRequest(&block, nullptr, title, text.data());
  }
  std::string marks;
  std::istringstream lines(out_.str());
  std::string line;
  std::vector<std::string> seen;
  while (std::getline(lines, line)) {
    size_t open = line.find("trace (");
    ASSERT_NE(open, std::string::npos) << line;
    // Takes the word between "trace (", which is 7 characters long, and the next closing bracket.
    // For "trace (result)" the bracket is 13 after open, so 13 - 7 = 6 characters are copied.
    seen.push_back(line.substr(open + 7, line.find(')', open) - open - 7));
  }
  EXPECT_EQ(seen, GetParam().marks);
}

// In the first case the request and result lines are identical, so only their order can tell them
// apart. In the last, the code 10005 makes the very first line a result.
INSTANTIATE_TEST_SUITE_P(Table, TraceMarks,
                         testing::Values(
                             // level 3, a call that succeeds
                             TraceCase{{"Function: srvr Ruzid-Return-Code        0",
                                        "GxRegisterCd  3Handle 000000012 ruzid-update",
                                        "Function: srvr Ruzid-Return-Code        0"},
                                       {"request", "registration", "result"}},
                             // level 2 or 3, a call that fails
                             TraceCase{{"Function: abcd Ruzid-Return-Code        0",
                                        "Function: abcd Ruzid-Return-Code    10001"},
                                       {"request", "result"}},
                             // level 1: only the result line of a failure
                             TraceCase{{"Function: updt Ruzid-Return-Code    10005"}, {"result"}}));

}  // namespace
}  // namespace ruzid::formhost
