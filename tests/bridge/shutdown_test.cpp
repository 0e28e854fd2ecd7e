// Closing everything: "term", "trmc" of one form, and the host's RUZID0TERM
// when a form ends; the order of the closes, and a host that closes a
// conversation itself while the close-all runs.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

// A peer server that logs its name when one of its conversations ends.
class LoggingServer : public PeerServer {
 public:
  LoggingServer(const std::string& name, std::vector<std::string>& log)
      : PeerServer(name, "Topic") {
    onEvent = [name, &log](const PeerEvent& e) {
      if (e.type == XTYP_DISCONNECT) log.push_back(name);
    };
  }
};

class Shutdown : public BridgeTest {
 protected:
  void TearDown() override {
    peers_.clear();
    BridgeTest::TearDown();
  }

  LoggingServer& AddPeer(const std::string& name) {
    peers_.push_back(std::make_unique<LoggingServer>(name, disconnects_));
    return *peers_.back();
  }

  // A client conversation of `form` to peer `service`; its handle.
  uint32_t OpenClient(HostContext& form, const std::string& service) {
    ItemTable items{{10, "Item"}};
    BridgeRequest r = OpenRequest("clnt", service, "Topic", 1, 1);
    Ruzid(form, r, items.Data());
    EXPECT_EQ(r.returnCode, 0) << service;
    return r.handle;
  }
  // A server conversation of `form`; its handle.
  uint32_t OpenServer(HostContext& form, const std::string& service, uint32_t target) {
    ItemTable items{{target, "Item"}};
    BridgeRequest r = OpenRequest("srvr", service, "Topic", 3, 1);
    Ruzid(form, r, items.Data());
    EXPECT_EQ(r.returnCode, 0) << service;
    return r.handle;
  }
  // Whether `handle` still names an open conversation.
  bool IsOpen(HostContext& form, uint32_t handle) {
    ItemTable items{{10, "Item"}};
    Buffers buffers({10});
    BridgeRequest r = HandleRequest(handle < 2048 ? "recv" : "prqs", handle, 1);
    Ruzid(form, r, items.Data(), buffers.All());
    return r.returnCode != RUZID_BAD_HANDLE;
  }
  static bool TablesEmpty() {
    for (int i = 0; i < bridge::kTableSize; ++i) {
      if (bridge::State().clientTable[i] || bridge::State().serverTable[i]) return false;
    }
    return true;
  }

  std::vector<std::unique_ptr<LoggingServer>> peers_;
  std::vector<std::string> disconnects_;
  // Two forms whose identities differ in their last byte only.
  HostContext formA_ = MakeHostContext(0xA, "FORMXXXX1");
  HostContext formB_ = MakeHostContext(0xB, "FORMXXXX2");
};

// Form A has a client and a server conversation, form B a client one.
struct CloseCase {
  const char* code;
  bool byA;
  bool aLeft;  // A's conversations stay open
  bool bLeft;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.code << (c.byA ? " by A" : " by B");
}

class CloseForms : public Shutdown, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseForms, ClosesWhatTheModeSelects) {
  const CloseCase& c = GetParam();
  AddPeer("PeerA");
  AddPeer("PeerB");
  // A server first: a module whose first slot is a client one cannot
  // register services.
  const uint32_t aServer = OpenServer(formA_, "OwnA", 500);
  const uint32_t aClient = OpenClient(formA_, "PeerA");
  const uint32_t bClient = OpenClient(formB_, "PeerB");

  BridgeRequest r = HandleRequest(c.code, 0);
  Ruzid(c.byA ? formA_ : formB_, r);
  EXPECT_EQ(r.returnCode, 0);
  EXPECT_EQ(IsOpen(formA_, aClient), c.aLeft);
  EXPECT_EQ(IsOpen(formA_, aServer), c.aLeft);
  EXPECT_EQ(IsOpen(formB_, bClient), c.bLeft);

  // "term" from either form closes the rest.
  r = HandleRequest("term", 0);
  Ruzid(c.byA ? formB_ : formA_, r);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(ddesub::State().instanceCount, 0);
  EXPECT_EQ(ddesub::Field(ddesub::State().sharedInst), 0u) << "the last slot ended the instance";
}

INSTANTIATE_TEST_SUITE_P(Modes, CloseForms,
                         ::testing::Values(CloseCase{"trmc", true, false, true},
                                           CloseCase{"trmc", false, true, false},
                                           CloseCase{"term", true, false, false},
                                           CloseCase{"term", false, false, false}));

TEST_F(Shutdown, TheHostsEntryClosesEveryFormsConversations) {
  AddPeer("PeerA");
  AddPeer("PeerB");
  OpenServer(formB_, "OwnB", 600);
  OpenClient(formA_, "PeerA");
  OpenClient(formB_, "PeerB");

  // The host's record of the ending form: the identity is built from its
  // bytes 4..11 and the byte given, and written into bytes 29..37.
  std::array<uint8_t, 38> record{};
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x40 + i);
  const std::array<uint8_t, 38> before = record;
  uint8_t last = 0x7E;
  RUZID0TERM(record.data(), nullptr, &last);

  EXPECT_TRUE(TablesEmpty());
  std::array<uint8_t, 38> expected = before;
  std::copy(before.begin() + 4, before.begin() + 12, expected.begin() + 29);
  expected[37] = last;
  EXPECT_EQ(record, expected);
  EXPECT_EQ(ddesub::State().instanceCount, 0);
}

TEST_F(Shutdown, TheHostsEntryWithoutItsArgumentsStillClosesEverything) {
  AddPeer("PeerA");
  OpenServer(formA_, "OwnA", 500);
  OpenClient(formA_, "PeerA");
  RUZID0TERM(nullptr, nullptr, nullptr);
  EXPECT_TRUE(TablesEmpty());

  // Without the last byte the identity's last byte is left as it was.
  OpenClient(formA_, "PeerA");
  std::array<uint8_t, 38> record{};
  record.fill(0x55);
  RUZID0TERM(record.data(), nullptr, nullptr);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(record[37], 0x55);
  EXPECT_EQ(ddesub::State().instanceCount, 0);
}

TEST_F(Shutdown, ClosesClientsThenServersInTableOrder) {
  OpenServer(formA_, "Own1", 801);
  OpenServer(formA_, "Own2", 802);
  AddPeer("Filler");
  AddPeer("Peer3");
  AddPeer("Peer7");
  for (int i = 1; i <= 7; ++i) {
    OpenClient(formA_, i == 3 ? "Peer3" : i == 7 ? "Peer7" : "Filler");
  }
  for (const uint32_t h : {1025u, 1026u, 1028u, 1029u, 1030u}) {
    ASSERT_EQ(Simple("disc", h), 0);
  }
  Pump();
  disconnects_.clear();

  // At each release of a server item: which conversations were still open.
  struct Seen {
    uint32_t target;
    int clientsOpen;
    bool server1Open;
    bool server2Open;
  };
  std::vector<Seen> seen;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 3001) return;
    int open = 0;
    for (const auto& entry : bridge::State().clientTable) open += entry != nullptr;
    seen.push_back({block->hostTarget, open, bridge::State().serverTable[0] != nullptr,
                    bridge::State().serverTable[1] != nullptr});
  };
  EXPECT_EQ(Simple("term"), 0);
  host_.onTessel2 = nullptr;
  Pump();

  EXPECT_EQ(disconnects_, (std::vector<std::string>{"Peer3", "Peer7"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, 801u);
  EXPECT_EQ(seen[0].clientsOpen, 0);
  EXPECT_TRUE(seen[0].server2Open);
  EXPECT_EQ(seen[1].target, 802u);
  EXPECT_FALSE(seen[1].server1Open);
  EXPECT_TRUE(TablesEmpty());
}

TEST_F(Shutdown, HandlesAreTakenFromTheStartAgainAfterTerm) {
  EXPECT_EQ(Simple("term"), 0) << "nothing open";
  EXPECT_EQ(Simple("trmc"), 0) << "nothing open";
  AddPeer("PeerA");
  EXPECT_EQ(OpenServer(formA_, "OwnA", 500), 2049u);
  EXPECT_EQ(OpenClient(formA_, "PeerA"), 1025u);
  EXPECT_EQ(OpenClient(formA_, "PeerA"), 1026u);
  EXPECT_EQ(Simple("term"), 0);
  EXPECT_FALSE(IsOpen(formA_, 1025));
  EXPECT_FALSE(IsOpen(formA_, 2049));
  EXPECT_EQ(OpenServer(formA_, "OwnA", 500), 2049u);
  EXPECT_EQ(OpenClient(formA_, "PeerA"), 1025u);
  EXPECT_TRUE(IsOpen(formA_, 1025));
}

TEST_F(Shutdown, EachEntryIsJudgedWhenTheWalkReachesIt) {
  OpenServer(formA_, "Own1", 801);
  OpenServer(formA_, "Own2", 802);
  OpenServer(formA_, "Own3", 803);
  // While A's server 1 is closed, the host closes A's server 2 itself and
  // form B opens a server, which takes that entry.
  std::vector<uint32_t> released;
  uint32_t bServer = 0;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 3001) return;
    released.push_back(uint32_t{block->hostTarget});
    if (block->hostTarget == 801) {
      BridgeRequest r = HandleRequest("disc", 2050);
      Ruzid(formA_, r);
      EXPECT_EQ(r.returnCode, 0);
      bServer = OpenServer(formB_, "OwnB", 900);
    }
  };
  BridgeRequest r = HandleRequest("trmc", 0);
  Ruzid(formA_, r);
  host_.onTessel2 = nullptr;
  EXPECT_EQ(r.returnCode, 0);
  EXPECT_EQ(bServer, 2050u);
  EXPECT_EQ(released, (std::vector<uint32_t>{801, 802, 803})) << "each released once";
  EXPECT_TRUE(IsOpen(formB_, 2050)) << "B's new server is not A's";
  EXPECT_FALSE(IsOpen(formA_, 2049));
  EXPECT_FALSE(IsOpen(formA_, 2051));
  EXPECT_EQ(Simple("term"), 0);
  EXPECT_TRUE(TablesEmpty());
  EXPECT_EQ(ddesub::State().instanceCount, 0);
}

}  // namespace
}  // namespace ruzid::test
