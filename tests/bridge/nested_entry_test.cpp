// Bridge entries that run nested inside another bridge call: an event entry
// that DDEML calls while the outer call waits in DDESUB, and RUZID called
// from the host inside it. They make DDESUB calls of their own, and the outer
// call must still read its own call's outcome.
#include <string>
#include <vector>

#include "bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFormServer = 2049;
constexpr uint32_t kFirstClient = 1025;

// The form opens a client conversation with two advise links. Starting the
// second makes the peer advise the first, whose event the host answers by
// closing the form's server: that close's DDESUB calls leave a failure code
// behind, which the open must not take for its own.
TEST_F(BridgeTest, OpenReadsItsOwnAdviseStartWhenANestedCloseRan) {
  ItemTable served{{5, "Status"}};
  ASSERT_EQ(+Serve("FormSvc", "Desk", served).returnCode, 0);
  PeerServer peer("Quotes", "Prices");
  ASSERT_TRUE(peer.ok());
  peer.SetValue("Bid", "1.25");
  peer.SetValue("Ask", "1.30");
  // Starting the link on Ask sends new advise data for Bid from inside that
  // transaction.
  peer.onEvent = [&](const PeerEvent& e) {
    if (e.type == XTYP_ADVSTART && e.item == "Ask") peer.Advise("Bid", "fresh");
  };

  int closes = 0;
  host.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction != 1008 || closes++ != 0) return;
    BridgeRequest d = HandleRequest("disc", kFormServer);
    RUZID(&context, &d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(+d.returnCode, 0);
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

}  // namespace
}  // namespace ruzid::test
