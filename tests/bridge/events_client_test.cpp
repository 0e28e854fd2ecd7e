// Events of a form's client conversations, driven by peer servers through the
// engine: advise data and how it is stored, holding events, a server that
// ends the conversation or unregisters, and reconnection when the service
// registers again.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ddesub/module_state.h"
#include "tests/bridge/bridge_fixture.h"

namespace ruzid::test {
namespace {

constexpr uint32_t kFirstClient = 1025;

// The form events as (type, item number, event target), in order.
struct FormEvent {
  uint16_t type;
  uint16_t item;
  uint32_t target;
  bool operator==(const FormEvent&) const = default;
};

std::vector<FormEvent> FormEvents(const RecordingHost& host) {
  std::vector<FormEvent> out;
  for (const PostedEvent& e : host.PostedEvents()) {
    out.push_back({e.eventType, e.itemNumber, e.eventTarget});
  }
  return out;
}

class ClientEvents : public BridgeTest {
 protected:
  // A peer server of "Quotes"/"Prices" and a client conversation of the form
  // to it with `items`; the conversation's handle is kFirstClient.
  void Open(ItemTable& items, uint16_t mode = 0, uint16_t userValue = 0x1234) {
    peer_ = std::make_unique<PeerServer>("Quotes", "Prices");
    ASSERT_TRUE(peer_->Ok());
    for (size_t i = 0; i < items.Size(); ++i) {
      peer_->SetValue(TrimmedField(items[i].itemName), "initial");
    }
    const BridgeRequest r = Connect("Quotes", "Prices", items, mode, userValue);
    ASSERT_EQ(r.returnCode, 0);
    ASSERT_EQ(r.handle, kFirstClient);
    host_.Clear();
  }

  // "recv" of one item into a buffer of `size` bytes: the bytes delivered.
  std::string Receive(std::string_view item, size_t size = 40) {
    ItemTable table{{static_cast<uint32_t>(size), std::string(item)}};
    Buffers buffers({size});
    BridgeRequest r = HandleRequest("recv", kFirstClient, 1);
    Ruzid(r, table.Data(), buffers.All());
    EXPECT_EQ(r.returnCode, 0);
    return buffers.Str(0).substr(0, table[0].itemValue);
  }

  void TearDown() override {
    peer_.reset();
    BridgeTest::TearDown();
  }

  // Starts again from a clean engine and bridge, with no host calls recorded.
  void Restart() {
    peer_.reset();
    ResetAllForTesting();
    host_.Clear();
  }

  const bridge::ClientItem& Item(int k) {
    return bridge::State().clientTable[0]->Client().items[static_cast<size_t>(k - 1)];
  }

  std::unique_ptr<PeerServer> peer_;
};

TEST_F(ClientEvents, AdviseDataReachesEveryItemOfThatNameWithItsOwnRecord) {
  ItemTable items{{10, "Gold"}, {20, "Silver"}, {30, "Gold"}};
  Open(items, 0, 0x1234);
  peer_->Advise("Gold", "1910.5");
  Pump();

  const std::vector<PostedEvent> posted = host_.PostedEvents();
  ASSERT_EQ(posted.size(), 2u);
  const uint16_t numbers[] = {1, 3};
  const uint32_t targets[] = {10, 30};
  for (size_t i = 0; i < posted.size(); ++i) {
    const PostedEvent& e = posted[i];
    SCOPED_TRACE(i);
    const uint32_t object = RecordingHost::DefaultObjectFor(targets[i]);
    EXPECT_EQ(uint16_t{e.block.hostFunction}, 1008);
    EXPECT_EQ(uint32_t{e.block.hostTarget}, 0u);
    EXPECT_EQ(uint32_t{e.block.hostObject}, object);
    EXPECT_EQ(uint32_t{e.block.hostHandle}, context_.hostHandle);
    EXPECT_EQ(e.eventObject, object);
    EXPECT_EQ(e.eventTarget, targets[i]);
    EXPECT_EQ(e.addressZero, 0u);
    EXPECT_EQ(e.recordZero, 0u);
    EXPECT_EQ(e.userValue, 0x1234);
    EXPECT_EQ(e.eventType, RUZID_EVENT_ADVISE_DATA);
    EXPECT_EQ(e.itemNumber, numbers[i]);
    EXPECT_EQ(e.hszItem, ddesub::Field(Item(numbers[i]).hszItem));
    EXPECT_NE(e.hszItem, 0u);
    EXPECT_EQ(e.recordTail, (std::array<uint8_t, 8>{}));
  }
  // Both items hold the value; the other item has none.
  ItemTable table{{12, "Gold"}, {12, "Silver"}};
  Buffers buffers({12, 12});
  BridgeRequest r = HandleRequest("recv", kFirstClient, 2);
  Ruzid(r, table.Data(), buffers.All());
  EXPECT_EQ(buffers.Str(0), std::string("1910.5\0     ", 12));
  EXPECT_EQ(table[0].itemValue, 7u);
  EXPECT_EQ(table[1].itemValue, 0u);
  EXPECT_EQ(Item(3).value.length, 7u);
}

// Each stored value takes a block of its length plus the zero byte, rounded
// up to 256; a block is kept while its recorded length reaches that size.
struct BlockStep {
  size_t length;      // bytes advised (the peer adds a zero byte)
  uint32_t capacity;  // block size afterwards
  uint32_t recorded;  // recorded length afterwards
  bool sameBlock;     // the block of the step before was kept
};

// Printed by field: the struct has padding that gtest would otherwise dump.
void PrintTo(const BlockStep& step, std::ostream* os) {
  *os << "{" << step.length << ", " << step.capacity << ", " << step.recorded << ", "
      << step.sameBlock << "}";
}

class AdviseBlocks : public ClientEvents,
                     public ::testing::WithParamInterface<std::vector<BlockStep>> {};

TEST_P(AdviseBlocks, RoundsToMultiplesOf256AndReusesByRecordedLength) {
  ItemTable items{{10, "Gold"}};
  Open(items);
  const uint8_t* before = nullptr;
  char fill = 'a';
  for (const BlockStep& step : GetParam()) {
    SCOPED_TRACE(step.length);
    const std::string value(step.length, fill++);
    peer_->Advise("Gold", value);
    Pump();
    const bridge::ValueBlock& block = Item(1).value;
    EXPECT_EQ(block.capacity, step.capacity);
    EXPECT_EQ(block.length, step.recorded);
    if (step.sameBlock) {
      EXPECT_EQ(block.bytes.get(), before);
    }
    before = block.bytes.get();
    const size_t stored = std::min<size_t>(step.length, DDESUB_DATA_SIZE);
    EXPECT_EQ(Receive("Gold", 20000), value.substr(0, stored) + std::string(1, '\0'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, AdviseBlocks,
    ::testing::Values(
        std::vector<BlockStep>{{10, 256, 11, false}, {300, 512, 301, false}, {200, 512, 201, true}},
        std::vector<BlockStep>{{255, 256, 256, false}, {256, 512, 257, false}, {0, 512, 1, true}},
        // More than the data area: its 16384 bytes and a zero byte.
        std::vector<BlockStep>{{20000, 16640, 16385, false}, {16383, 16640, 16384, true}}));

TEST_F(ClientEvents, AValueWhoseBlockCannotBeAllocatedIsDropped) {
  ItemTable items{{10, "Gold"}};
  Open(items);
  peer_->Advise("Gold", std::string(300, 'a'));
  Pump();
  host_.Clear();
  // 200 bytes fit the 512-byte block (recorded length 301 is at least 256):
  // no allocation, so the failure is not met.
  bridge::FailAllocationsForTesting({.skip = 0, .times = 1});
  peer_->Advise("Gold", std::string(200, 'b'));
  Pump();
  EXPECT_EQ(Receive("Gold", 400), std::string(200, 'b') + std::string(1, '\0'));
  // The recorded length (201) is below 512 now: a new block is needed.
  peer_->Advise("Gold", std::string(300, 'd'));
  Pump();
  bridge::FailAllocationsForTesting({.skip = 0, .times = 0});
  EXPECT_EQ(Receive("Gold", 400), "") << "dropped, and the old value with it";
  EXPECT_TRUE(Item(1).value.Empty());
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 1, 10}}));
  peer_->Advise("Gold", "e");
  Pump();
  EXPECT_EQ(Receive("Gold"), std::string("e\0", 2));
}

TEST_F(ClientEvents, LinkModeOneStoresAndPostsNothing) {
  // With link mode 1 no advise link is started, so the advise data is handed
  // to the entry as DDEML would, with the conversation's real handles.
  ItemTable items{{10, "Gold"}};
  for (const uint16_t mode : {uint16_t{1}, uint16_t{0}}) {
    SCOPED_TRACE(mode);
    Restart();
    Open(items, mode);
    const bridge::ConversationRecord& record = *bridge::State().clientTable[0];
    std::string bytes("42\0", 3);
    HDDEDATA data = DdeCreateDataHandle(peer_->Inst(), reinterpret_cast<LPBYTE>(bytes.data()), 3, 0,
                                        peer_->Hsz("Gold"), CF_TEXT, 0);
    uint8_t registered = 0;
    uint32_t replyHandle = 0;
    int32_t replyResult = 0;
    RUZID0CLIENT(XTYP_ADVDATA, CF_TEXT, ddesub::Field(record.Client().hConv),
                 ddesub::Field(record.hszTopic), ddesub::Field(Item(1).hszItem), FromHandle(data),
                 0, 0, &registered, &replyHandle, &replyResult);
    DdeFreeDataHandle(data);
    EXPECT_EQ(Receive("Gold"), mode == 1 ? "" : std::string("42\0", 3));
    EXPECT_EQ(host_.PostedEvents().size(), mode == 1 ? 0u : 1u);
    EXPECT_EQ(replyResult, 0) << "the client side leaves the preset";
  }
}

TEST_F(ClientEvents, HeldEventsAreLostButTheDataIsStored) {
  ItemTable items{{10, "Gold"}};
  Open(items);
  EXPECT_EQ(Simple("hold"), 0);
  peer_->Advise("Gold", "held");
  Pump();
  EXPECT_TRUE(host_.PostedEvents().empty());
  EXPECT_EQ(Receive("Gold"), std::string("held\0", 5));

  EXPECT_EQ(Simple("resm"), 0);
  Pump();
  EXPECT_TRUE(host_.PostedEvents().empty()) << "events of the hold are not replayed";

  peer_->Advise("Gold", "after");
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 1, 10}}));
  EXPECT_EQ(Receive("Gold"), std::string("after\0", 6));
}

// The server ends the conversation: event 3 for item 1, when item 1 has an
// event target; the conversation stays open for the form.
class ConversationEnded : public ClientEvents, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ConversationEnded, PostsEventThreeForItemOneAndKeepsTheRecord) {
  const uint32_t firstTarget = GetParam();
  ItemTable items{{firstTarget, "Gold"}, {20, "Silver"}};
  Open(items);
  peer_->Advise("Gold", "kept");
  Pump();
  host_.Clear();
  ASSERT_FALSE(peer_->conversations.empty());
  DdeDisconnect(peer_->conversations.back());
  Pump();

  if (firstTarget == 0) {
    EXPECT_TRUE(host_.PostedEvents().empty());
  } else {
    EXPECT_EQ(FormEvents(host_),
              (std::vector<FormEvent>{{RUZID_EVENT_DISCONNECTED, 1, firstTarget}}));
    EXPECT_EQ(host_.PostedEvents()[0].hszItem, ddesub::Field(Item(1).hszItem));
  }
  EXPECT_EQ(Receive("Gold"), std::string("kept\0", 5)) << "handle and data stay";
  EXPECT_EQ(Simple("disc", kFirstClient), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstItemTarget, ConversationEnded, ::testing::Values(10u, 0u));

TEST_F(ClientEvents, UnregisteringPostsEventTwoForEveryItem) {
  ItemTable items{{10, "Gold"}, {0, "Silver"}, {30, "Copper"}, {40, "Tin"}};
  Open(items);
  peer_->Unregister();
  Pump();
  const std::vector<PostedEvent> posted = host_.PostedEvents();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_UNREGISTERED, 1, 10},
                                                       {RUZID_EVENT_UNREGISTERED, 3, 30},
                                                       {RUZID_EVENT_UNREGISTERED, 4, 40}}));
  for (const PostedEvent& e : posted) {
    EXPECT_EQ(e.hszItem, ddesub::Field(Item(e.itemNumber).hszItem));
  }
}

TEST_F(ClientEvents, AHostThatClosesTheConversationEndsTheWalk) {
  // The form's host closes the conversation while it is told of the first
  // of two items of one name: the second is neither stored nor posted.
  ItemTable items{{10, "Gold"}, {20, "Gold"}, {30, "Tin"}};
  Open(items);
  int closes = 0;
  host_.onTessel2 = [&](HostCallBlock* block, void*, void*, void*) {
    if (block->hostFunction == 1008 && closes++ == 0) {
      BridgeRequest r = HandleRequest("disc", kFirstClient);
      Ruzid(r);
      EXPECT_EQ(r.returnCode, 0);
    }
  };
  peer_->Advise("Gold", "gone");
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 1, 10}}));
  EXPECT_EQ(bridge::State().clientTable[0], nullptr);

  // The same for the per-item events of an unregistration.
  Restart();
  closes = 0;
  Open(items);
  peer_->Unregister();
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_UNREGISTERED, 1, 10}}));
  host_.onTessel2 = nullptr;
}

// The service registers again: the conversation is connected again, its
// advise links started again, and no event is posted.
class Reconnection : public ClientEvents {
 protected:
  // A second client conversation keeps the module's DDEML instance alive,
  // so that its string handle counts can be looked at after a close.
  void KeepInstance() {
    other_ = std::make_unique<PeerServer>("News", "Wire");
    ItemTable own{{90, "Headline"}};
    ASSERT_EQ(Connect("News", "Wire", own, 1).handle, kFirstClient + 1);
  }
  void TearDown() override {
    other_.reset();
    ClientEvents::TearDown();
  }
  std::unique_ptr<PeerServer> other_;
  void ReplaceServer() {
    peer_.reset();  // ends the conversation and unregisters
    Pump();
    host_.Clear();
    peer_ = std::make_unique<PeerServer>("Quotes", "Prices");
    peer_->SetValue("Gold", "second");
    Pump();
  }
  uint32_t Instance() const { return ddesub::Field(ddesub::State().sharedInst); }
};

TEST_F(Reconnection, ConnectsAgainAndFollowsTheNewConversation) {
  ItemTable items{{10, "Gold"}, {20, "Silver"}};
  Open(items);
  const ddesub::ConversationHandle oldConv = bridge::State().clientTable[0]->Client().hConv;
  ReplaceServer();

  EXPECT_EQ(peer_->adviseStarts, (std::vector<std::string>{"Gold", "Silver"}));
  EXPECT_TRUE(host_.PostedEvents().empty());
  ASSERT_EQ(peer_->conversations.size(), 1u);
  EXPECT_NE(bridge::State().clientTable[0]->Client().hConv, oldConv);

  // Requests and advise data use the new conversation.
  ItemTable table{{20, "Gold"}};
  Buffers buffers({20});
  BridgeRequest r = HandleRequest("rqst", kFirstClient, 1);
  Ruzid(r, table.Data(), buffers.All());
  EXPECT_EQ(buffers.Str(0).substr(0, table[0].itemValue), "second");
  peer_->Advise("Gold", "third");
  Pump();
  EXPECT_EQ(FormEvents(host_), (std::vector<FormEvent>{{RUZID_EVENT_ADVISE_DATA, 1, 10}}));
  EXPECT_EQ(Receive("Gold"), std::string("third\0", 6));
}

TEST_F(Reconnection, LinkModeOneConnectsWithoutAdviseLinks) {
  ItemTable items{{10, "Gold"}};
  Open(items, 1);
  ReplaceServer();
  EXPECT_EQ(peer_->conversations.size(), 1u);
  EXPECT_TRUE(peer_->adviseStarts.empty());
}

TEST_F(Reconnection, LeavesOneUseOfEachItemNameThatTheCloseGivesBack) {
  ItemTable items{{10, "Gold"}, {20, "Silver"}};
  Open(items);
  KeepInstance();
  ReplaceServer();
  ReplaceServer();
  const HSZ gold = ToHsz(ddesub::Field(Item(1).hszItem));
  const HSZ silver = ToHsz(ddesub::Field(Item(2).hszItem));
  // While open, the module's instance holds exactly one use of each name.
  ASSERT_TRUE(DdeKeepStringHandle(Instance(), gold));
  EXPECT_TRUE(DdeFreeStringHandle(Instance(), gold));
  EXPECT_TRUE(DdeFreeStringHandle(Instance(), gold));
  EXPECT_FALSE(DdeFreeStringHandle(Instance(), gold)) << "more than one use";
  // The close gives back the last use of the other name.
  EXPECT_EQ(Simple("disc", kFirstClient), 0);
  EXPECT_NE(Instance(), 0u);
  EXPECT_FALSE(DdeFreeStringHandle(Instance(), silver)) << "a use was left behind";
}

}  // namespace
}  // namespace ruzid::test
