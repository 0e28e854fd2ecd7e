// A host that calls RUZID from inside the result trace line (request 7005)
// of an open: the line is written after the operation, so a conversation
// the host closes there is closed before the open returns. The open then
// reports no conversation, and the last result line says so.
#include <string>
#include <vector>

#include "bridge/module_state.h"
#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::State;

constexpr uint32_t kFirstClient = 1025;
constexpr uint32_t kFirstServer = 2049;

// The result line of `code` with `returnCode`, as the host is shown it.
std::string ResultLine(const std::string& code, const std::string& field) {
  std::string line = "Function: " + code + " Ruzid-Return-Code " + field;
  line.resize(64, ' ');
  return line;
}

bool IsFunctionLine(const void* text) {
  return std::string(static_cast<const char*>(text), 10) == "Function: ";
}

// What the host runs from inside the open's result line.
enum class Nested {
  kDisc,           // "disc" of the new handle
  kTerm,           // "term"
  kTermAndReopen,  // "term", then the same open again: the same table entry
                   // and handle, but another conversation
};

struct ResultLineCase {
  const char* name;
  const char* opener;  // "clnt" or "srvr"
  const char* level;   // GXDDESW
  bool refuseItem;     // the host refuses the item (request 21): the open
                       // keeps its conversation and reports 10009, so level
                       // 1 writes a result line too
  Nested nested;
};

void PrintTo(const ResultLineCase& c, std::ostream* os) {
  *os << c.name;
}

class ResultLineReentry : public BridgeTest, public ::testing::WithParamInterface<ResultLineCase> {
 protected:
  bool Client() const { return std::string(GetParam().opener) == "clnt"; }
  uint32_t FirstHandle() const { return Client() ? kFirstClient : kFirstServer; }
  bool EntryOneHeld() const {
    return (Client() ? State().clientTable[0] : State().serverTable[0]) != nullptr;
  }
  BridgeRequest Open() {
    ItemTable items{{1, "A"}};
    return Client() ? Connect("Peer", "Topic", items) : Serve("SVC", "Topic", items);
  }

  // Opens the case's conversation with the nested call armed for the
  // open's result line (the second "Function:" line at level 2 or 3, the
  // only one at level 1); returns the request as it came back.
  BridgeRequest OpenWithNestedCallInResultLine() {
    const ResultLineCase& c = GetParam();
    setenv("GXDDESW", c.level, 1);
    if (c.refuseItem) host_.SetStatus(21, 1);
    const int resultLineAt = c.level[0] == '1' ? 1 : 2;
    host_.onTessel2BeforeAnswer = [this, &c, resultLineAt, lines = 0, done = false](
                                      HostCallBlock* block, void*, void*, void* text) mutable {
      if (done || block->hostFunction != 7005 || !IsFunctionLine(text)) return;
      if (++lines != resultLineAt) return;
      done = true;
      EXPECT_TRUE(EntryOneHeld()) << "the conversation is open while its result line is shown";
      BridgeRequest close = HandleRequest(c.nested == Nested::kDisc ? "disc" : "term",
                                          c.nested == Nested::kDisc ? FirstHandle() : 0);
      Ruzid(close);
      EXPECT_EQ(+close.returnCode, 0);
      if (c.nested == Nested::kTermAndReopen) {
        EXPECT_EQ(+Open().handle, FirstHandle());
      }
      ++nestedRuns_;
    };
    BridgeRequest r = Open();
    host_.onTessel2BeforeAnswer = nullptr;
    return r;
  }

  PeerServer peer_{"Peer", "Topic"};
  int nestedRuns_ = 0;
};

// The open reports no conversation, not a handle that names none (or names
// the conversation that the nested open made).
TEST_P(ResultLineReentry, OpenReportsNoConversation) {
  peer_.SetValue("A", "a");
  const BridgeRequest r = OpenWithNestedCallInResultLine();
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(+r.returnCode, RUZID_BAD_HANDLE);
  EXPECT_EQ(EntryOneHeld(), GetParam().nested == Nested::kTermAndReopen);
  if (GetParam().nested != Nested::kTermAndReopen) {
    EXPECT_EQ(ddesub::State().instanceCount, 0);
  }
}

// The result line is written again with the outcome the caller gets, so it
// is the open's last line; the earlier one showed the outcome before the
// close.
TEST_P(ResultLineReentry, LastResultLineShowsTheOutcomeReturned) {
  peer_.SetValue("A", "a");
  host_.Clear();
  OpenWithNestedCallInResultLine();
  ASSERT_EQ(nestedRuns_, 1);
  std::vector<std::string> opens;
  for (const std::string& line : host_.TraceLines()) {
    if (line.rfind(std::string("Function: ") + GetParam().opener, 0) == 0) opens.push_back(line);
  }
  ASSERT_FALSE(opens.empty());
  EXPECT_EQ(opens.back(), ResultLine(GetParam().opener, "   10004"));
  const std::string before =
      ResultLine(GetParam().opener, GetParam().refuseItem ? "   10009" : "       0");
  EXPECT_EQ(opens[opens.size() - 2], before);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, ResultLineReentry,
    ::testing::Values(
        ResultLineCase{"ClientTermAtLevel3", "clnt", "3", false, Nested::kTerm},
        ResultLineCase{"ClientDiscAtLevel3", "clnt", "3", false, Nested::kDisc},
        ResultLineCase{"ClientTermAndReopenAtLevel3", "clnt", "3", false, Nested::kTermAndReopen},
        ResultLineCase{"ClientRefusedItemTermAtLevel1", "clnt", "1", true, Nested::kTerm},
        ResultLineCase{"ClientRefusedItemDiscAtLevel2", "clnt", "2", true, Nested::kDisc},
        ResultLineCase{"ServerTermAtLevel3", "srvr", "3", false, Nested::kTerm},
        ResultLineCase{"ServerDiscAtLevel3", "srvr", "3", false, Nested::kDisc},
        ResultLineCase{"ServerTermAndReopenAtLevel3", "srvr", "3", false, Nested::kTermAndReopen},
        ResultLineCase{"ServerRefusedItemDiscAtLevel1", "srvr", "1", true, Nested::kDisc}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Without a close inside the line nothing changes: an open at level 3 shows
// its two lines and keeps its handle, and a request that is no open keeps
// its handle and code, whatever the handle names afterwards.
TEST_F(BridgeTest, ResultLineWithoutACloseKeepsTheOutcome) {
  setenv("GXDDESW", "3", 1);
  PeerServer peer{"Peer", "Topic"};
  peer.SetValue("A", "a");
  ItemTable items{{1, "A"}};
  host_.Clear();
  const BridgeRequest opened = Connect("Peer", "Topic", items);
  EXPECT_EQ(+opened.handle, kFirstClient);
  EXPECT_EQ(+opened.returnCode, 0);
  EXPECT_EQ(host_.TraceLines(), (std::vector<std::string>{ResultLine("clnt", "       0"),
                                                          ResultLine("clnt", "       0")}));

  // "disc" closes the conversation its handle names, and "hold" names one
  // that does not exist: both keep the handle they were given.
  for (const char* code : {"disc", "hold"}) {
    SCOPED_TRACE(code);
    BridgeRequest r = HandleRequest(code, kFirstClient);
    Ruzid(r);
    EXPECT_EQ(+r.returnCode, 0);
    EXPECT_EQ(+r.handle, kFirstClient);
  }
}

}  // namespace
}  // namespace ruzid::test
