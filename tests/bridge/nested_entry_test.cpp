// Bridge entries that run nested inside another bridge call: an event entry
// that DDEML calls while the outer call waits in DDESUB, and RUZID called
// from the host inside it. They make DDESUB calls of their own, and the outer
// call must still read its own call's outcome.
#include <optional>
#include <string>
#include <vector>

#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFormServer = 2049;
constexpr uint32_t kFirstClient = 1025;

// The form opens a client conversation with two advise links. Starting the
// second makes the peer advise the first, whose event the host answers by
// closing the form's server and trying a client conversation with a service
// nobody offers: those calls' DDESUB calls leave a failure code behind
// (Initialize's 7), which the open must not take for its own.
TEST_F(BridgeTest, OpenReadsItsOwnAdviseStartWhenANestedCloseRan) {
  ItemTable served{{5, "Status"}};
  ASSERT_EQ(+Serve("FormSvc", "Desk", served).returnCode, 0);
  PeerServer peer("Quotes", "Prices");
  ASSERT_TRUE(peer.Ok());
  peer.SetValue("Bid", "1.25");
  peer.SetValue("Ask", "1.30");
  // Starting the link on Ask sends new advise data for Bid from inside that
  // transaction.
  peer.onEvent = [&](const PeerEvent& e) {
    if (e.type == XTYP_ADVSTART && e.item == "Ask") peer.Advise("Bid", "fresh");
  };

  int closes = 0;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 1008 || closes++ != 0) return;
    BridgeRequest d = HandleRequest("disc", kFormServer);
    RUZID(&context_, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(+d.returnCode, 0);
    BridgeRequest none = OpenRequest("clnt", "NoSuch", "Prices", 1, 0);
    RUZID(&context_, &none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(+none.returnCode, 12007);
  };
  ItemTable items{{11, "Bid"}, {12, "Ask"}};
  const BridgeRequest r = Connect("Quotes", "Prices", items);

  ASSERT_EQ(closes, 1) << "the nested close ran inside the open";
  EXPECT_EQ(bridge::State().serverTable[0], nullptr);
  EXPECT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.handle, kFirstClient);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(peer.adviseStarts, (std::vector<std::string>{"Bid", "Ask"}));
}

// The common case, one level deep: an event that DDEML delivers while "clnt"
// waits inside DDESUB. Asked to connect, the peer first requests an item of
// the form's own server; the form answers that request inside the open, and
// answering makes a data handle through DDESUB for its server's slot. The
// open must still take the slot its own Initialize reported.
TEST_F(BridgeTest, OpenKeepsItsOwnSlotWhenAnEventInsideItCalledDdeSub) {
  ItemTable served{{5, "Status"}};
  ASSERT_EQ(+Serve("FormSvc", "Desk", served).handle, kFormServer);
  ItemTable status{{2, "Status"}};
  Buffers value({2});
  value.Set(0, "up");
  BridgeRequest update = HandleRequest("updt", kFormServer, 1);
  Ruzid(update, status.Data(), value.All());
  ASSERT_EQ(+update.returnCode, 0);

  PeerServer peer("Quotes", "Prices");
  ASSERT_TRUE(peer.Ok());
  peer.SetValue("Bid", "1.25");
  const HCONV toForm = peer.peer.Connect("FormSvc", "Desk");
  ASSERT_NE(toForm, nullptr);
  std::optional<std::string> answered;
  peer.onEvent = [&](const PeerEvent& e) {
    if (e.type == XTYP_CONNECT && !answered) answered = peer.peer.Request(toForm, "Status");
  };
  ItemTable items{{11, "Bid"}};
  const BridgeRequest r = Connect("Quotes", "Prices", items, 1);
  peer.onEvent = nullptr;

  ASSERT_EQ(answered, std::string("up") + '\0') << "the form answered inside the open";
  ASSERT_EQ(+r.returnCode, 0);
  ASSERT_EQ(+r.handle, kFirstClient);
  EXPECT_NE(bridge::State().clientTable[0]->slotNumber, bridge::State().serverTable[0]->slotNumber);
  // The client conversation reaches the peer, and closing it leaves the
  // form's server serving.
  ItemTable wanted{{16, "Bid"}};
  Buffers got({16});
  BridgeRequest rq = HandleRequest("rqst", kFirstClient, 1);
  Ruzid(rq, wanted.Data(), got.All());
  EXPECT_EQ(+rq.returnCode, 0);
  EXPECT_EQ(got.Str(0).substr(0, 4), "1.25");
  EXPECT_EQ(Simple("disc", kFirstClient), 0);
  EXPECT_EQ(peer.peer.Request(toForm, "Status"), std::string("up") + '\0');
}

}  // namespace
}  // namespace ruzid::test
