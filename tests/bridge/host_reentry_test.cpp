// A host that calls RUZID from inside its own routine before it answers:
// it writes its status, object or text only once the nested call has
// returned, into the addresses the bridge passed. Each case names the host
// request, the nested call and what must hold afterwards.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bridge/conversation_table.h"
#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

using bridge::State;

constexpr uint32_t kFirstClient = 1025;
constexpr uint32_t kFirstServer = 2049;

bool TablesEmpty() {
  for (int i = 0; i < bridge::kTableSize; ++i) {
    if (State().clientTable[i] != nullptr || State().serverTable[i] != nullptr) return false;
  }
  return true;
}

// RUZID0UPDATE with little-endian reference, big-endian length, change code.
int32_t HostUpdate(uint32_t ref, uint16_t length, uint8_t change) {
  uint8_t len[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
  return RUZID0UPDATE(&ref, len, &change);
}

// A text with a terminating zero, as DDE carries it.
std::string Z(std::string_view text) {
  return std::string(text) + '\0';
}

class HostReentryTest : public BridgeTest {
 protected:
  // `code` alone on `handle` from `form`; returns its returnCode.
  uint16_t SimpleFrom(HostContext& form, const std::string& code, uint32_t handle) {
    BridgeRequest r = HandleRequest(code, handle);
    Ruzid(form, r);
    return r.returnCode;
  }
  // "updt" of one item with `value`.
  uint16_t Update(uint32_t handle, const std::string& item, const std::string& value) {
    ItemTable items{{static_cast<uint32_t>(value.size()), item}};
    Buffers b({value.size()});
    b.Set(0, value);
    BridgeRequest r = HandleRequest("updt", handle, 1);
    Ruzid(r, items.Data(), b.All());
    return r.returnCode;
  }
  // Runs `nested` once, from inside the first Tessel2 request numbered
  // `request`, before the host answers it.
  template <typename F>
  void BeforeAnswering(uint16_t request, F nested) {
    host_.onTessel2BeforeAnswer = [this, request, nested, done = false](HostCallBlock* block, void*,
                                                                        void*, void*) mutable {
      if (done || block->hostFunction != request) return;
      done = true;
      nested();
      ++nestedRuns_;
    };
  }

  int nestedRuns_ = 0;
};

// ---- 3155 and 3257: the host fetches an object's text into the value ----

// A server "SVC"/"Topic" whose item X, bound to object 77, holds "ab", and
// a peer client with an advise link on it; the host's text for 77 is "host".
class FetchReentry : public HostReentryTest, public ::testing::WithParamInterface<uint8_t> {
 protected:
  void SetUp() override {
    ItemTable items{{77, "X"}};
    ASSERT_EQ(+Serve("SVC", "Topic", items).returnCode, 0);
    ASSERT_EQ(Update(kFirstServer, "X", "ab"), 0);
    ASSERT_TRUE(peer_.Connect("SVC", "Topic"));
    ASSERT_TRUE(peer_.StartAdvise("X"));
    host_.SetText(77, "host");
    host_.Clear();
  }
  uint8_t Change() const { return GetParam(); }
  uint16_t Request() const { return Change() == 2 ? 3155 : 3257; }

  PeerClient peer_;
};

// The nested "updt" fits the block the host is writing into, so the block
// stays and the host's answer, written last, is the item's value.
TEST_P(FetchReentry, NestedUpdateThatFitsLeavesTheHostTextAsTheValue) {
  BeforeAnswering(Request(), [&] { EXPECT_EQ(Update(kFirstServer, "X", "up"), 0); });
  HostUpdate(77, 4, Change());
  ASSERT_EQ(nestedRuns_, 1);
  ASSERT_EQ(host_.Requests(Request()).size(), 1u);
  EXPECT_EQ(host_.Requests(Request())[0].valueWritten, "host");
  EXPECT_EQ(peer_.Request("X"), Z("host"));
}

// The host writes into a block the bridge keeps for the call: the nested
// "updt" grows the value (a new block), and the host's text is then copied
// into the item, so it is what is served, followed by spaces to the grown
// length. (Writing into the item's own block would write into freed memory
// and lose the text.)
TEST_P(FetchReentry, NestedUpdateThatGrowsTheValueStillGetsTheHostText) {
  const std::string longer(40, 'u');
  BeforeAnswering(Request(), [&] { EXPECT_EQ(Update(kFirstServer, "X", longer), 0); });
  HostUpdate(77, 4, Change());
  ASSERT_EQ(nestedRuns_, 1);
  const std::optional<std::string> served = peer_.Request("X");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, Z("host" + std::string(36, ' ')));
}

// A nested close frees the item with its value; the host's write lands in
// the block the bridge keeps for the call, not in the freed value block
// (AddressSanitizer would see a heap-use-after-free), and nothing is
// announced.
TEST_P(FetchReentry, NestedCloseFreesNothingTheHostStillWritesInto) {
  for (const char* code : {"disc", "term"}) {
    SCOPED_TRACE(code);
    nestedRuns_ = 0;
    BeforeAnswering(Request(), [&] { EXPECT_EQ(SimpleFrom(context_, code, kFirstServer), 0); });
    HostUpdate(77, 4, Change());
    EXPECT_EQ(nestedRuns_, 1);
    Pump();
    EXPECT_TRUE(peer_.advised.empty());
    EXPECT_TRUE(TablesEmpty());
    EXPECT_EQ(SlotsInUse(), 0);
    // Served again for the next round.
    host_.onTessel2BeforeAnswer = nullptr;
    ItemTable items{{77, "X"}};
    ASSERT_EQ(+Serve("SVC", "Topic", items).returnCode, 0);
    ASSERT_EQ(Update(kFirstServer, "X", "ab"), 0);
    ASSERT_TRUE(peer_.Connect("SVC", "Topic"));
    ASSERT_TRUE(peer_.StartAdvise("X"));
  }
}

// The host closes the server and opens it again (the same table entry, the
// same object) before it answers: its text was fetched for the record that
// is gone, so it goes nowhere; the new record keeps the value it was given.
TEST_P(FetchReentry, NestedCloseAndReopenKeepsTheTextFromTheNewRecord) {
  BeforeAnswering(Request(), [&] {
    EXPECT_EQ(SimpleFrom(context_, "disc", kFirstServer), 0);
    ItemTable items{{77, "X"}};
    EXPECT_EQ(+Serve("SVC", "Topic", items).handle, kFirstServer);
    EXPECT_EQ(Update(kFirstServer, "X", "new!"), 0);
  });
  HostUpdate(77, 4, Change());
  ASSERT_EQ(nestedRuns_, 1);
  ASSERT_EQ(host_.Requests(Request()).size(), 1u);
  EXPECT_EQ(host_.Requests(Request())[0].valueWritten, "host");
  PeerClient fresh;
  ASSERT_TRUE(fresh.Connect("SVC", "Topic"));
  EXPECT_EQ(fresh.Request("X"), Z("new!"));
}

INSTANTIATE_TEST_SUITE_P(ChangeCodes, FetchReentry, ::testing::Values(uint8_t{2}, uint8_t{12}),
                         [](const auto& testCase) {
                           return testCase.param == 2 ? "Fetch3155" : "Fetch3257";
                         });

// ---- 21, GxRegisterCd and 1008: the conversation being opened is closed ----

// Where the host closes the conversation being opened, before it answers.
enum class CloseAt {
  kRequest21,     // request 21 of the first item
  kRegistration,  // GxRegisterCd code 3 of the first item
  kAdviseEvent,   // the 1008 of item A's advise data, which the peer sends
                  // while the client's advise link on B starts
};

struct OpenCase {
  const char* name;
  const char* opener;  // "clnt" or "srvr"
  CloseAt at;
  const char* nested;  // "disc" of the conversation being opened, or "term"
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenReentry : public HostReentryTest, public ::testing::WithParamInterface<OpenCase> {
 protected:
  // Opens the case's conversation (items A and B, objects 1 and 2) with the
  // nested close armed; returns the request as it came back.
  BridgeRequest OpenWithNestedClose() {
    const OpenCase& c = GetParam();
    const bool client = std::string(c.opener) == "clnt";
    const uint32_t handle = client ? kFirstClient : kFirstServer;
    auto close = [this, &c, handle] { EXPECT_EQ(SimpleFrom(context_, c.nested, handle), 0); };
    switch (c.at) {
      case CloseAt::kRegistration:
        host_.onRegisterCdBeforeAnswer = [this, close, done = false](const uint8_t* code,
                                                                     const uint32_t*,
                                                                     RuzidHostEntry) mutable {
          if (done || *code != 3) return;
          done = true;
          close();
          ++nestedRuns_;
        };
        break;
      case CloseAt::kRequest21:
        BeforeAnswering(21, close);
        break;
      case CloseAt::kAdviseEvent:
        peer_.onEvent = [this](const PeerEvent& e) {
          if (e.type == XTYP_ADVSTART && e.item == "B") peer_.Advise("A", "fresh");
        };
        BeforeAnswering(1008, close);
        break;
    }
    ItemTable items{{1, "A"}, {2, "B"}};
    BridgeRequest r = client ? Connect("Peer", "Topic", items) : Serve("SVC", "Topic", items);
    host_.onTessel2BeforeAnswer = nullptr;
    host_.onRegisterCdBeforeAnswer = nullptr;
    peer_.onEvent = nullptr;
    return r;
  }

  PeerServer peer_{"Peer", "Topic"};
};

// The conversation is gone with everything it held, the second item is
// never registered, and the next open gets the same entry.
TEST_P(OpenReentry, NestedCloseLeavesNothingOfTheConversation) {
  peer_.SetValue("A", "a");
  peer_.SetValue("B", "b");
  OpenWithNestedClose();
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(host_.Requests(21).size(), 1u) << "item B is not registered";
  ItemTable again{{1, "A"}};
  const bool client = std::string(GetParam().opener) == "clnt";
  const BridgeRequest r = client ? Connect("Peer", "Topic", again) : Serve("SVC", "Topic", again);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.handle, client ? kFirstClient : kFirstServer);
}

// A conversation closed before its open returns is reported as not opened:
// handle 0 and returnCode RUZID_BAD_HANDLE, not a handle that names nothing.
TEST_P(OpenReentry, NestedCloseReportsNoConversation) {
  peer_.SetValue("A", "a");
  peer_.SetValue("B", "b");
  const BridgeRequest r = OpenWithNestedClose();
  ASSERT_EQ(nestedRuns_, 1);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(+r.returnCode, RUZID_BAD_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, OpenReentry,
    ::testing::Values(OpenCase{"ClientDiscIn21", "clnt", CloseAt::kRequest21, "disc"},
                      OpenCase{"ClientTermIn21", "clnt", CloseAt::kRequest21, "term"},
                      OpenCase{"ClientDiscInAdviseEvent", "clnt", CloseAt::kAdviseEvent, "disc"},
                      OpenCase{"ClientTermInAdviseEvent", "clnt", CloseAt::kAdviseEvent, "term"},
                      OpenCase{"ServerDiscIn21", "srvr", CloseAt::kRequest21, "disc"},
                      OpenCase{"ServerTermIn21", "srvr", CloseAt::kRequest21, "term"},
                      OpenCase{"ServerDiscInRegistration", "srvr", CloseAt::kRegistration, "disc"},
                      OpenCase{"ServerTermInRegistration", "srvr", CloseAt::kRegistration, "term"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- 1008 and 3001: events and releases ----

// A form with a server "SVC"/"Topic" (items X, Y bound to 101, 102) and a
// client of the peer "Peer"/"Topic" (item A bound to 1, advised); a peer
// client connected to the form's server.
class EventAndReleaseReentry : public HostReentryTest {
 protected:
  void SetUp() override {
    peer_.SetValue("A", "a");
    ItemTable served{{101, "X"}, {102, "Y"}};
    ASSERT_EQ(+Serve("SVC", "Topic", served).handle, kFirstServer);
    ItemTable wanted{{1, "A"}};
    ASSERT_EQ(+Connect("Peer", "Topic", wanted).handle, kFirstClient);
    ASSERT_TRUE(client_.Connect("SVC", "Topic"));
    host_.Clear();
  }
  // Each target released at most once, and each of the server's released.
  void ExpectEachTargetReleasedOnce() {
    std::vector<uint32_t> released;
    for (const HostCall& c : host_.Requests(3001)) released.push_back(c.blockIn.hostTarget);
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint32_t>{101, 102}));
  }

  PeerServer peer_{"Peer", "Topic"};
  PeerClient client_;
};

// Inside the event of a poke to the form's server, the host closes that
// server ("disc") or everything ("term") before it answers.
TEST_F(EventAndReleaseReentry, CloseInsideAPokeEvent) {
  for (const char* code : {"disc", "term"}) {
    SCOPED_TRACE(code);
    if (std::string(code) == "term") {
      ItemTable served{{101, "X"}, {102, "Y"}};
      ASSERT_EQ(+Serve("SVC", "Topic", served).handle, kFirstServer);
      ASSERT_TRUE(client_.Connect("SVC", "Topic"));
      host_.Clear();
    }
    nestedRuns_ = 0;
    BeforeAnswering(1008, [&] { EXPECT_EQ(SimpleFrom(context_, code, kFirstServer), 0); });
    client_.Poke("Y", Z("12"));
    Pump();
    EXPECT_EQ(nestedRuns_, 1);
    EXPECT_EQ(State().serverTable[0], nullptr);
    ExpectEachTargetReleasedOnce();
    EXPECT_EQ(State().clientTable[0] != nullptr, std::string(code) == "disc");
  }
  EXPECT_EQ(SlotsInUse(), 0);
}

// Inside the event of the advise data the form's client receives, the host
// closes that client or everything before it answers; the advise data is
// not stored into a record that is gone.
TEST_F(EventAndReleaseReentry, CloseInsideAnAdviseEvent) {
  for (const char* code : {"disc", "term"}) {
    SCOPED_TRACE(code);
    nestedRuns_ = 0;
    BeforeAnswering(1008, [&] { EXPECT_EQ(SimpleFrom(context_, code, kFirstClient), 0); });
    peer_.Advise("A", "fresh");
    Pump();
    EXPECT_EQ(nestedRuns_, 1);
    EXPECT_EQ(State().clientTable[0], nullptr);
    EXPECT_EQ(State().serverTable[0] != nullptr, std::string(code) == "disc");
    ItemTable wanted{{1, "A"}};
    ASSERT_EQ(+Connect("Peer", "Topic", wanted).handle, kFirstClient);
  }
  EXPECT_EQ(Simple("term"), 0);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(SlotsInUse(), 0);
}

// Inside the release of the server's first item ("disc" of the server), the
// host closes the same server again or everything before it answers: each
// item is released once and nothing is left open.
TEST_F(EventAndReleaseReentry, CloseInsideARelease) {
  for (const char* code : {"disc", "term"}) {
    SCOPED_TRACE(code);
    nestedRuns_ = 0;
    BeforeAnswering(3001, [&] { EXPECT_EQ(SimpleFrom(context_, code, kFirstServer), 0); });
    EXPECT_EQ(Simple("disc", kFirstServer), 0);
    EXPECT_EQ(nestedRuns_, 1);
    EXPECT_EQ(State().serverTable[0], nullptr);
    ExpectEachTargetReleasedOnce();
    EXPECT_EQ(State().clientTable[0] != nullptr, std::string(code) == "disc");
    ItemTable served{{101, "X"}, {102, "Y"}};
    ASSERT_EQ(+Serve("SVC", "Topic", served).handle, kFirstServer);
    host_.Clear();
  }
  EXPECT_EQ(Simple("term"), 0);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(SlotsInUse(), 0);
}

// ---- The hostHandle of a conversation's own form ----

// Two forms, each with a server; form B calls last. Requests 21, 1008 and
// 3001 for form A's conversation carry form A's hostHandle, whoever's call
// makes them.
TEST_F(HostReentryTest, RequestsForAConversationCarryItsFormsHostHandle) {
  HostContext formA = MakeHostContext(0xA1A1, "FORM-A");
  HostContext formB = MakeHostContext(0xB2B2, "FORM-B");
  ItemTable itemsA{{101, "X"}};
  BridgeRequest a = OpenRequest("srvr", "SVCA", "Topic", 3, 1);
  Ruzid(formA, a, itemsA.Data());
  ASSERT_EQ(+a.handle, kFirstServer);
  ItemTable itemsB{{201, "X"}};
  BridgeRequest b = OpenRequest("srvr", "SVCB", "Topic", 3, 1);
  Ruzid(formB, b, itemsB.Data());
  ASSERT_EQ(+b.handle, kFirstServer + 1);
  ASSERT_EQ(host_.Requests(21).size(), 2u);
  EXPECT_EQ(+host_.Requests(21)[0].blockIn.hostHandle, 0xA1A1u);
  EXPECT_EQ(+host_.Requests(21)[1].blockIn.hostHandle, 0xB2B2u);

  // An event of form A's conversation, after form B's call.
  PeerClient peerA;
  ASSERT_TRUE(peerA.Connect("SVCA", "Topic"));
  host_.Clear();
  peerA.Poke("X", Z("1"));
  ASSERT_EQ(host_.Requests(1008).size(), 1u);
  EXPECT_EQ(+host_.Requests(1008)[0].blockIn.hostHandle, 0xA1A1u);

  // Form B closes form A's conversation, then everything.
  host_.Clear();
  EXPECT_EQ(SimpleFrom(formB, "disc", kFirstServer), 0);
  ASSERT_EQ(host_.Requests(3001).size(), 1u);
  EXPECT_EQ(+host_.Requests(3001)[0].blockIn.hostTarget, 101u);
  EXPECT_EQ(+host_.Requests(3001)[0].blockIn.hostHandle, 0xA1A1u);

  BridgeRequest again = OpenRequest("srvr", "SVCA", "Topic", 3, 1);
  Ruzid(formA, again, itemsA.Data());
  ASSERT_EQ(+again.handle, kFirstServer);
  host_.Clear();
  EXPECT_EQ(SimpleFrom(formB, "term", 0), 0);
  std::map<uint32_t, uint32_t> handleOf;  // target -> hostHandle
  for (const HostCall& c : host_.Requests(3001))
    handleOf[c.blockIn.hostTarget] = c.blockIn.hostHandle;
  EXPECT_EQ(handleOf, (std::map<uint32_t, uint32_t>{{101, 0xA1A1}, {201, 0xB2B2}}));
}

// ---- one request block for every call of a form ----

// A form that keeps one request block for all its calls runs another call
// with that very block from inside a host routine of the open: here, while
// item B's request 21 is answered, a call with a function code the bridge
// does not know (or a "resm"), after item A was refused. The open's outcome
// is written into the block when the open returns, so the block shows what
// the open came to (item A refused, both items registered, the new handle)
// and not what the nested call left in it.
TEST_F(HostReentryTest, NestedCallOnTheSameBlockLeavesTheOpenItsOwnOutcome) {
  for (const char* nestedCode : {"nope", "resm"}) {
    SCOPED_TRACE(nestedCode);
    PeerServer peer{"Peer", "Topic"};
    peer.SetValue("A", "a");
    peer.SetValue("B", "b");
    host_.SetStatus(21, 1, 1);  // refuses item A's object only
    ItemTable items{{1, "A"}, {2, "B"}};
    BridgeRequest shared = OpenRequest("clnt", "Peer", "Topic", 0, 2, 0);
    int requests21 = 0;
    host_.onTessel2BeforeAnswer = [&](HostCallBlock* block, void*, void*, void*) {
      if (block->hostFunction != 21 || ++requests21 != 2) return;
      std::memcpy(shared.functionCode, nestedCode, 4);
      Ruzid(shared);
      EXPECT_EQ(+shared.returnCode, nestedCode[0] == 'n' ? RUZID_UNKNOWN_FUNCTION : RUZID_OK);
      std::memcpy(shared.functionCode, "clnt", 4);
      ++nestedRuns_;
    };
    Ruzid(shared, items.Data());
    host_.onTessel2BeforeAnswer = nullptr;
    ASSERT_EQ(nestedRuns_, 1);
    EXPECT_EQ(+shared.returnCode, RUZID_HOST_REFUSED_ITEM);
    EXPECT_EQ(+shared.handle, kFirstClient);
    EXPECT_EQ(+shared.count, 2u);
    EXPECT_EQ(SimpleFrom(context_, "term", 0), 0);
    nestedRuns_ = 0;
    host_.Clear();
  }
}

}  // namespace
}  // namespace ruzid::test
