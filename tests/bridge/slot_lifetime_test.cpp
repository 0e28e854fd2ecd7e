// The DDESUB slot of a form's conversation: taken by its open, given back
// exactly once, by its close or by the failed open itself, with every
// conversation it made ended, whatever calls nested in the open or the close
// do meanwhile.
#include <cstring>
#include <string>

#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFirstClient = 1025;
constexpr uint32_t kSecondClient = 1026;
constexpr uint32_t kFirstServer = 2049;
constexpr uint32_t kSecondServer = 2050;

// ---- An open closed while its connect runs ----

// What the host runs from inside the event that the connect raises.
struct ClosedOpenCase {
  const char* name;
  const char* code;       // "term", or "disc" of the conversation being opened
  bool otherFormsServer;  // a server of another form stays open throughout
};

void PrintTo(const ClosedOpenCase& c, std::ostream* os) {
  *os << c.name;
}

class ClosedWhileConnecting : public BridgeTest,
                              public ::testing::WithParamInterface<ClosedOpenCase> {
 protected:
  PeerServer peer_{"Peer", "Topic"};
  HostContext otherForm_ = MakeHostContext(0x0B0B, "FORM-B");
};

// The form has a conversation with the peer. Asked to connect to topic
// "Late", the peer first ends that conversation; the form's host, told of
// the end (event 3), closes the conversation being opened. The open reports
// no conversation, and the slot that Initialize took and the conversation it
// made with the peer are gone too: the module is as it was before the open.
TEST_P(ClosedWhileConnecting, NothingOfTheOpenRemains) {
  const ClosedOpenCase& c = GetParam();
  peer_.peer.AddTopic("Late");
  peer_.SetValue("A", "a");
  if (c.otherFormsServer) {
    ItemTable served{{9, "S"}};
    BridgeRequest s = OpenRequest("srvr", "FormB", "Desk", 3, 1);
    Ruzid(otherForm_, s, served.Data());
    ASSERT_EQ(+s.handle, kFirstServer);
  }
  ItemTable first{{1, "A"}};
  ASSERT_EQ(+Connect("Peer", "Topic", first).handle, kFirstClient);
  ASSERT_EQ(peer_.peer.Conversations().size(), 1u);
  const HCONV firstConversation = peer_.peer.Conversations()[0];

  bool peerEnded = false;
  peer_.onEvent = [&](const PeerEvent& e) {
    if (e.type != XTYP_CONNECT || peerEnded) return;
    peerEnded = true;
    peer_.peer.Disconnect(firstConversation);
  };
  int nested = 0;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 1008 || nested++ != 0) return;
    EXPECT_EQ(Simple(c.code, kSecondClient), 0);
  };
  const uint8_t slotsBefore = SlotsInUse();
  ItemTable second{{2, "B"}};
  const BridgeRequest r = Connect("Peer", "Late", second, 1);
  host_.onTessel2 = nullptr;
  peer_.onEvent = nullptr;

  ASSERT_EQ(nested, 1) << "the host closed the conversation from inside the connect";
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(+r.returnCode, RUZID_BAD_HANDLE);
  const bool term = std::string(c.code) == "term";
  EXPECT_EQ(SlotsInUse(), term ? 0 : slotsBefore) << "the slot that Initialize took is given back";
  EXPECT_TRUE(peer_.peer.Conversations().empty()) << "the peer heard the new conversation end";
  // The next open gets the entry and a slot as before.
  ItemTable again{{3, "A"}};
  const BridgeRequest next = Connect("Peer", "Topic", again, 1);
  EXPECT_EQ(+next.returnCode, 0);
  EXPECT_EQ(+next.handle, term ? kFirstClient : kSecondClient);
}

INSTANTIATE_TEST_SUITE_P(Closes, ClosedWhileConnecting,
                         ::testing::Values(ClosedOpenCase{"Term", "term", false},
                                           ClosedOpenCase{"DiscBesideAnotherFormsServer", "disc",
                                                          true},
                                           ClosedOpenCase{"DiscAlone", "disc", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- "clnt" with no topic ----

// Whether the form opened a client conversation with a topic before the one
// without: the outcome must not depend on it.
class ClientWithoutTopic : public BridgeTest, public ::testing::WithParamInterface<bool> {
 protected:
  PeerServer peer_{"Peer", "Topic"};
};

// A topic of zero bytes connects to every topic of the service (a wildcard
// connect) but names none: the open fails with 12000 and handle 0, and the
// conversations of that connect end with its slot.
TEST_P(ClientWithoutTopic, FailsAlikeAndEndsTheConnectsConversations) {
  peer_.SetValue("A", "a");
  // A server of the form keeps the module's DDEML instance alive, so that
  // only the open itself can end the conversations it made.
  ItemTable served{{9, "S"}};
  ASSERT_EQ(+Serve("FormSvc", "Desk", served).handle, kFirstServer);
  if (GetParam()) {
    ItemTable first{{1, "A"}};
    ASSERT_EQ(+Connect("Peer", "Topic", first).handle, kFirstClient);
  }
  const size_t conversationsBefore = peer_.peer.Conversations().size();
  const uint8_t slotsBefore = SlotsInUse();

  ItemTable items{{2, "A"}};
  BridgeRequest r = OpenRequest("clnt", "Peer", "", 1, 1);
  std::memset(r.topicName, 0, sizeof r.topicName);
  Ruzid(r, items.Data());

  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED);
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(SlotsInUse(), slotsBefore);
  EXPECT_EQ(peer_.peer.Conversations().size(), conversationsBefore)
      << "the wildcard connect's conversation ended with the failed open";
}

INSTANTIATE_TEST_SUITE_P(History, ClientWithoutTopic, ::testing::Bool(), [](const auto& testCase) {
  return testCase.param ? "AfterAnotherClient" : "First";
});

// ---- Closing the last server ----

// The form's only server is closed; its release ends the module's DDEML
// instance, and the peer client, told inside that release that its
// conversation ended, makes the form open another server, which takes the
// slot just given back. The close must not release that slot a second time:
// the new server stays open and reachable.
TEST_F(BridgeTest, ServerOpenedInsideTheLastServersReleaseKeepsItsSlot) {
  ItemTable items{{1, "X"}};
  ASSERT_EQ(+Serve("SVC", "Topic", items).handle, kFirstServer);
  PeerClient client;
  ASSERT_TRUE(client.Connect("SVC", "Topic"));
  BridgeRequest reopened{};
  int opens = 0;
  client.onEvent = [&](const PeerEvent& e) {
    if (e.type != XTYP_DISCONNECT || opens++ != 0) return;
    ItemTable again{{2, "Y"}};
    reopened = Serve("SVC2", "Topic", again);
  };
  EXPECT_EQ(Simple("disc", kFirstServer), 0);
  client.onEvent = nullptr;

  ASSERT_EQ(opens, 1) << "the peer heard its conversation end inside the close";
  ASSERT_EQ(+reopened.returnCode, 0);
  EXPECT_EQ(+reopened.handle, kSecondServer);
  EXPECT_EQ(ddesub::State().instanceCount, 1) << "the new server's slot is still in use";
  PeerClient late;
  EXPECT_TRUE(late.Connect("SVC2", "Topic")) << "a peer can reach the new server";
  EXPECT_EQ(Simple("disc", kSecondServer), 0);
  EXPECT_EQ(SlotsInUse(), 0);
}

}  // namespace
}  // namespace ruzid::test
