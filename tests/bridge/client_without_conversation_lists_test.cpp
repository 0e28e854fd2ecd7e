// A form as DDE client on a platform with conversation lists and on one
// without (DdeConnectList, DdeQueryNextServer and DdeDisconnectList stubbed
// as Wine 8 has them): every case runs on both, and the form sees the same.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kClient = 1025;

struct FormEvent {
  uint16_t type;
  uint16_t item;
  uint32_t target;
  bool operator==(const FormEvent&) const = default;
};

void PrintTo(const FormEvent& e, std::ostream* os) {
  *os << "{type " << e.type << ", item " << e.item << ", target " << e.target << "}";
}

// The parameter: true when the platform has no conversation lists.
class ClientOnEitherPlatform : public BridgeTest, public ::testing::WithParamInterface<bool> {
 protected:
  ClientOnEitherPlatform() {
    // After the fixture's reset, which turns the stubs off.
    ddeml_stub_conversation_lists(GetParam() ? 1 : 0);
    peer_ = std::make_unique<PeerServer>("Quotes", "Prices");
    peer_->SetValue("Gold", "1910.5");
    peer_->SetValue("Silver", "23.1");
  }
  void TearDown() override {
    peer_.reset();
    BridgeTest::TearDown();
  }

  // "clnt" to Quotes|Prices with Gold (target 10) and Silver (target 20).
  BridgeRequest Open(uint16_t mode = 0) {
    ItemTable items{{10, "Gold"}, {20, "Silver"}};
    return Connect("Quotes", "Prices", items, mode, 0x55);
  }

  // One data operation ("rqst", "recv", "poke", "xqt ") on one item with a
  // buffer of 16 bytes holding `text` (or '#'); the bytes delivered.
  std::string Data(const char* code, const std::string& item, const std::string& text = "") {
    ItemTable table{{text.empty() ? 16u : static_cast<uint32_t>(text.size()), item}};
    Buffers buffers({16});
    if (!text.empty()) buffers.Set(0, text);
    BridgeRequest r = HandleRequest(code, kClient, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(+r.returnCode, 0) << code;
    return buffers.Str(0).substr(0, table[0].itemValue);
  }

  std::vector<FormEvent> Events() const {
    std::vector<FormEvent> out;
    for (const PostedEvent& e : host_.PostedEvents()) {
      out.push_back({e.eventType, e.itemNumber, e.eventTarget});
    }
    return out;
  }

  // The kind of list DDESUB holds for the form's slot: 1 DDEML's, 2 its own.
  static ddesub::ConvListKind ListKind() { return ddesub::State().slots[0].hasConvList; }

  std::unique_ptr<PeerServer> peer_;
};

TEST_P(ClientOnEitherPlatform, OpensOneConversationAndStartsItsAdviseLinks) {
  const BridgeRequest r = Open();
  ASSERT_EQ(+r.returnCode, 0);
  EXPECT_EQ(+r.handle, kClient);
  EXPECT_EQ(+r.count, 2u);
  EXPECT_EQ(ListKind(),
            GetParam() ? ddesub::ConvListKind::kOwnList : ddesub::ConvListKind::kDdemlList);
  EXPECT_EQ(peer_->conversations.size(), 1u);
  EXPECT_EQ(peer_->adviseStarts, (std::vector<std::string>{"Gold", "Silver"}));
  EXPECT_NE(bridge::State().clientTable[0]->Client().hConv, ddesub::kNoConversation);
  EXPECT_EQ(host_.Requests(21).size(), 2u);
}

TEST_P(ClientOnEitherPlatform, RequestPokeAndExecuteReachTheServer) {
  ASSERT_EQ(+Open().returnCode, 0);
  EXPECT_EQ(Data("rqst", "Gold"), "1910.5");
  EXPECT_EQ(Data("rqst", "Silver"), "23.1");
  EXPECT_EQ(peer_->requests, (std::vector<std::string>{"Gold", "Silver"}));
  Data("poke", "Silver", "24   ");
  ASSERT_EQ(peer_->pokes.size(), 1u);
  EXPECT_EQ(peer_->pokes[0], std::make_pair(std::string("Silver"), std::string("24\0", 3)));
  Data("xqt ", "Gold", "[buy(5)]");
  EXPECT_EQ(peer_->executes, (std::vector<std::string>{std::string("[buy(5)]\0", 9)}));
}

TEST_P(ClientOnEitherPlatform, AdviseDataPostsEventZeroAndIsReceived) {
  ASSERT_EQ(+Open().returnCode, 0);
  host_.Clear();
  peer_->Advise("Silver", "23.4");
  Pump();
  EXPECT_EQ(Events(), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 2, 20}}));
  EXPECT_EQ(Data("recv", "Silver"), std::string("23.4\0", 5));
}

TEST_P(ClientOnEitherPlatform, DisconnectEndsTheConversationOnce) {
  ASSERT_EQ(+Open().returnCode, 0);
  EXPECT_EQ(Simple("disc", kClient), 0);
  Pump();
  EXPECT_EQ(peer_->disconnects, 1) << "the server hears the conversation end";
  EXPECT_EQ(ddesub::State().instanceCount, 0);
  EXPECT_EQ(Simple("disc", kClient), RUZID_BAD_HANDLE);
  // Advise data no longer goes anywhere.
  host_.Clear();
  peer_->Advise("Gold", "1911");
  Pump();
  EXPECT_TRUE(host_.PostedEvents().empty());
}

TEST_P(ClientOnEitherPlatform, ServerEndingTheConversationPostsEventThree) {
  ASSERT_EQ(+Open().returnCode, 0);
  host_.Clear();
  ASSERT_EQ(peer_->conversations.size(), 1u);
  DdeDisconnect(peer_->conversations[0]);
  Pump();
  EXPECT_EQ(Events(), (std::vector<FormEvent>{{RUZID_EVENT_DISCONNECTED, 1, 10}}));
  EXPECT_EQ(Simple("disc", kClient), 0);
  EXPECT_EQ(ddesub::State().instanceCount, 0);
}

TEST_P(ClientOnEitherPlatform, ServerThatGoesAwayAndComesBackIsFollowed) {
  ASSERT_EQ(+Open().returnCode, 0);
  host_.Clear();
  peer_.reset();  // unregisters and ends the conversation
  Pump();
  // Which of the two notices comes first is the platform's affair.
  std::vector<FormEvent> gone = Events();
  std::sort(gone.begin(), gone.end(), [](const FormEvent& a, const FormEvent& b) {
    return std::tie(a.type, a.item) < std::tie(b.type, b.item);
  });
  EXPECT_EQ(gone, (std::vector<FormEvent>{{RUZID_EVENT_UNREGISTERED, 1, 10},
                                          {RUZID_EVENT_UNREGISTERED, 2, 20},
                                          {RUZID_EVENT_DISCONNECTED, 1, 10}}));
  EXPECT_EQ(Data("rqst", "Gold"), "") << "no server meanwhile";

  host_.Clear();
  peer_ = std::make_unique<PeerServer>("Quotes", "Prices");
  peer_->SetValue("Gold", "1920");
  Pump();
  EXPECT_EQ(peer_->conversations.size(), 1u);
  EXPECT_EQ(peer_->adviseStarts, (std::vector<std::string>{"Gold", "Silver"}));
  EXPECT_EQ(Data("rqst", "Gold"), "1920");
  peer_->Advise("Gold", "1921");
  Pump();
  EXPECT_EQ(Events(), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 1, 10}}));
  EXPECT_EQ(Data("recv", "Gold"), std::string("1921\0", 5));
  EXPECT_EQ(Simple("disc", kClient), 0);
  Pump();
  EXPECT_EQ(peer_->disconnects, 1);
}

TEST_P(ClientOnEitherPlatform, NoServerFailsWithoutAHandle) {
  ItemTable items{{10, "Gold"}};
  const BridgeRequest r = Connect("Nobody", "Prices", items);
  EXPECT_EQ(+r.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_CONVERSATION});
  EXPECT_EQ(+r.handle, 0u);
  EXPECT_EQ(bridge::State().clientTable[0], nullptr);
  EXPECT_EQ(ddesub::State().instanceCount, 0);
  EXPECT_TRUE(host_.Requests(21).empty());
  // The entry is free for a conversation that can be made.
  EXPECT_EQ(+Open().handle, kClient);
}

INSTANTIATE_TEST_SUITE_P(Lists, ClientOnEitherPlatform, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "StubbedByThePlatform" : "KeptByDdeml";
                         });

}  // namespace
}  // namespace ruzid::test
