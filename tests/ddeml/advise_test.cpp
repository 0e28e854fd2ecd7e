// Advise links: several clients and links, XTYPF_NODATA, XTYPF_ACKREQ.
#include <map>
#include <string>
#include <vector>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

// A server on "Svc" whose item values are in `value`, and two clients.
class Advise : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    server_ = std::make_unique<Peer>();
    a_ = std::make_unique<Peer>();
    b_ = std::make_unique<Peer>();
    server_->Serve("Svc");
    server_->reply[XTYP_ADVSTART] = [](const Event&) { return FlagReply(TRUE); };
    server_->reply[XTYP_ADVREQ] = [this](const Event& e) {
      return server_->Text(NameOf(server_->id, e.hsz2) + "=" + value_);
    };
    ca_ = a_->Connect("Svc", "Topic");
    cb_ = b_->Connect("Svc", "Topic");
    ASSERT_NE(ca_, nullptr);
    ASSERT_NE(cb_, nullptr);
    ddeml_pump();
    a_->events.clear();
    b_->events.clear();
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    server_.reset();
    Engine::TearDown();
  }

  HDDEDATA Start(HCONV conv, Peer& client, const char* item, UINT flags = 0) {
    return DdeClientTransaction(nullptr, 0, conv, client.Hsz(item), CF_TEXT, XTYP_ADVSTART | flags,
                                1000, nullptr);
  }
  BOOL Post(const char* item) {
    return DdePostAdvise(server_->id, server_->Hsz("Topic"), item ? server_->Hsz(item) : nullptr);
  }
  std::vector<std::string> Received(const Peer& client) const {
    std::vector<std::string> out;
    for (const Event& e : client.Of(XTYP_ADVDATA))
      out.push_back(NameOf(client.id, e.hsz2) + ":" + (e.hdata ? e.data.c_str() : "<none>"));
    return out;
  }

  std::unique_ptr<Peer> server_, a_, b_;
  HCONV ca_ = nullptr, cb_ = nullptr;
  std::string value_ = "1";
};

TEST_F(Advise, EveryLinkGetsItsOwnRequestAndData) {
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  ASSERT_EQ(Start(cb_, *b_, "Bid"), FlagReply(TRUE));
  ASSERT_EQ(Start(cb_, *b_, "Ask"), FlagReply(TRUE));
  ASSERT_EQ(server_->Of(XTYP_ADVSTART).size(), 3u);
  value_ = "7";
  ASSERT_TRUE(Post("Bid"));
  // XTYP_ADVREQ ran for both links before DdePostAdvise returned, counting
  // down the requests left for the same item; the data waits in the queue.
  const auto reqs = server_->Of(XTYP_ADVREQ);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].data1 & 0xFFFF, 1u);
  EXPECT_EQ(reqs[1].data1 & 0xFFFF, 0u);
  EXPECT_TRUE(a_->Of(XTYP_ADVDATA).empty());
  EXPECT_EQ(ddeml_pump(), 2);
  EXPECT_EQ(Received(*a_), std::vector<std::string>{std::string("Bid:Bid=7")});
  EXPECT_EQ(Received(*b_), std::vector<std::string>{std::string("Bid:Bid=7")});
  EXPECT_EQ(a_->Of(XTYP_ADVDATA)[0].conv, ca_);

  // A zero item posts every item of the topic.
  value_ = "8";
  ASSERT_TRUE(Post(nullptr));
  ddeml_pump();
  EXPECT_EQ(Received(*b_), (std::vector<std::string>{"Bid:Bid=7", "Bid:Bid=8", "Ask:Ask=8"}));
}

TEST_F(Advise, NoDataLinksGetNoticeWithoutData) {
  ASSERT_EQ(Start(ca_, *a_, "Bid", XTYPF_NODATA), FlagReply(TRUE));
  ASSERT_TRUE(Post("Bid"));
  ddeml_pump();
  ASSERT_EQ(a_->Of(XTYP_ADVDATA).size(), 1u);
  EXPECT_EQ(a_->Of(XTYP_ADVDATA)[0].hdata, nullptr);
  // Switching the flags off on the same link brings the data.
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  EXPECT_EQ(server_->Of(XTYP_ADVSTART).size(), 1u);
  ASSERT_TRUE(Post("Bid"));
  ddeml_pump();
  EXPECT_EQ(Received(*a_), (std::vector<std::string>{"Bid:<none>", "Bid:Bid=1"}));
}

TEST_F(Advise, AckRequiredLinksWaitForDeliveryAndSendTheLatest) {
  ASSERT_EQ(Start(ca_, *a_, "Bid", XTYPF_ACKREQ), FlagReply(TRUE));
  ASSERT_EQ(Start(cb_, *b_, "Bid"), FlagReply(TRUE));
  for (const char* v : {"1", "2", "3"}) {
    value_ = v;
    ASSERT_TRUE(Post("Bid"));
  }
  // a's link asked once and waits; b's asked every time.
  EXPECT_EQ(server_->Of(XTYP_ADVREQ).size(), 4u);
  ddeml_pump();
  EXPECT_EQ(Received(*a_), (std::vector<std::string>{"Bid:Bid=1", "Bid:Bid=3"}));
  EXPECT_EQ(Received(*b_), (std::vector<std::string>{"Bid:Bid=1", "Bid:Bid=2", "Bid:Bid=3"}));
}

TEST_F(Advise, TheRequestAfterALateAcknowledgementSaysSo) {
  ASSERT_EQ(Start(ca_, *a_, "Bid", XTYPF_ACKREQ), FlagReply(TRUE));
  value_ = "1";
  ASSERT_TRUE(Post("Bid"));
  value_ = "2";
  ASSERT_TRUE(Post("Bid"));  // waits for the acknowledgement of "1"
  ASSERT_EQ(server_->Of(XTYP_ADVREQ).size(), 1u);
  ddeml_pump();  // "1" delivered: the acknowledgement comes late and asks again
  const auto reqs = server_->Of(XTYP_ADVREQ);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].data1 & 0xFFFF, 0u);
  EXPECT_EQ(reqs[1].data1 & 0xFFFF, ULONG_PTR{CADV_LATEACK});
  EXPECT_EQ(reqs[1].hsz2, reqs[0].hsz2);
  EXPECT_EQ(Received(*a_), (std::vector<std::string>{"Bid:Bid=1", "Bid:Bid=2"}));
}

TEST_F(Advise, StopEndsOnlyThatLink) {
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  ASSERT_EQ(Start(cb_, *b_, "Bid"), FlagReply(TRUE));
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, ca_, a_->Hsz("Bid"), CF_TEXT, XTYP_ADVSTOP, 1000, nullptr),
      FlagReply(TRUE));
  ASSERT_EQ(server_->Of(XTYP_ADVSTOP).size(), 1u);
  ASSERT_TRUE(Post("Bid"));
  ddeml_pump();
  EXPECT_TRUE(a_->Of(XTYP_ADVDATA).empty());
  EXPECT_EQ(b_->Of(XTYP_ADVDATA).size(), 1u);
}

TEST_F(Advise, RefusedOrEmptyAnswersPostNothing) {
  server_->reply[XTYP_ADVSTART] = [](const Event& e) { return BoolReply(e.hsz2 != nullptr); };
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  for (HDDEDATA answer : {static_cast<HDDEDATA>(nullptr), CBR_BLOCK}) {
    server_->reply[XTYP_ADVREQ] = [answer](const Event&) { return answer; };
    ASSERT_TRUE(Post("Bid"));
    EXPECT_EQ(ddeml_pump(), 0);
  }
  EXPECT_TRUE(a_->Of(XTYP_ADVDATA).empty());
  EXPECT_FALSE(DdePostAdvise(server_->id, reinterpret_cast<HSZ>(0x123), nullptr));
  EXPECT_EQ(DdeGetLastError(server_->id), UINT{DMLERR_INVALIDPARAMETER});
}

TEST_F(Advise, DataQueuedBeforeADisconnectStillArrivesFirst) {
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  ASSERT_TRUE(Post("Bid"));
  ASSERT_TRUE(DdeDisconnect(server_->Of(XTYP_CONNECT_CONFIRM).at(0).conv));
  // Both inside the call, in the order they were sent.
  ASSERT_EQ(a_->events.size(), 2u);
  EXPECT_EQ(a_->events[0].type, UINT{XTYP_ADVDATA});
  EXPECT_EQ(a_->events[1].type, UINT{XTYP_DISCONNECT});
  EXPECT_EQ(a_->events[1].conv, ca_);
  // The ended link posts nothing more.
  ASSERT_TRUE(Post("Bid"));
  EXPECT_EQ(ddeml_pump(), 0);
}

TEST_F(Advise, ServerMayPostAdviseAgainFromInsideItsAnswer) {
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  int nested = 0;
  server_->reply[XTYP_ADVREQ] = [&](const Event&) {
    if (nested++ == 0) Post("Bid");
    return server_->Text("n" + std::to_string(nested));
  };
  ASSERT_TRUE(Post("Bid"));
  ddeml_pump();
  EXPECT_EQ(Received(*a_), (std::vector<std::string>{"Bid:n2", "Bid:n2"}));
}

// A post runs its links in the order the conversations hold their table
// slots, then in the order each conversation's links were made, and counts
// down per topic, item and format; a zero item or topic merges the names
// into that one order. The conversation made last gets a slot freed early,
// so creation order and slot order differ here.
TEST_F(Advise, PostRunsLinksInSlotOrderCountingPerNamesAndFormat) {
  constexpr UINT kOtherFormat = 0xC123;
  std::map<HCONV, std::string> label;  // server sides
  const auto open = [&](const char* topic, const std::string& name) {
    const HCONV conv = a_->Connect("Svc", topic);
    EXPECT_NE(conv, nullptr);
    label[server_->Of(XTYP_CONNECT_CONFIRM).back().conv] = name;
    return conv;
  };
  const auto startAs = [&](HCONV conv, const char* item, UINT format) {
    return DdeClientTransaction(nullptr, 0, conv, a_->Hsz(item), format, XTYP_ADVSTART, 1000,
                                nullptr);
  };
  std::vector<HCONV> fillers;
  fillers.reserve(40);
  for (int i = 0; i < 40; ++i) fillers.push_back(a_->Connect("Svc", "Topic"));
  const HCONV late = open("Topic", "P");
  ASSERT_EQ(startAs(late, "Bid", CF_TEXT), FlagReply(TRUE));
  ASSERT_EQ(startAs(late, "Ask", CF_TEXT), FlagReply(TRUE));
  for (HCONV f : fillers) ASSERT_TRUE(DdeDisconnect(f));
  const HCONV early = open("Topic", "Q");  // reuses a low slot
  const HCONV other = open("Other", "R");  // another topic
  ASSERT_EQ(startAs(early, "Bid", CF_TEXT), FlagReply(TRUE));
  ASSERT_EQ(startAs(early, "Bid", kOtherFormat), FlagReply(TRUE));
  ASSERT_EQ(startAs(other, "Bid", CF_TEXT), FlagReply(TRUE));
  ASSERT_EQ(startAs(early, "Ask", CF_TEXT), FlagReply(TRUE));

  const auto runs = [&](HSZ topic, HSZ item) {
    server_->events.clear();
    EXPECT_TRUE(DdePostAdvise(server_->id, topic, item));
    ddeml_pump();
    std::vector<std::string> out;
    for (const Event& e : server_->Of(XTYP_ADVREQ)) {
      out.push_back(label[e.conv] + ":" + NameOf(server_->id, e.hsz2) + ":" +
                    (e.format == CF_TEXT ? "text" : "other") + ":" +
                    std::to_string(e.data1 & 0xFFFF));
    }
    return out;
  };
  const HSZ topic = server_->Hsz("Topic");
  EXPECT_EQ(runs(topic, server_->Hsz("Bid")),
            (std::vector<std::string>{"Q:Bid:text:1", "Q:Bid:other:0", "P:Bid:text:0"}));
  EXPECT_EQ(runs(topic, nullptr),
            (std::vector<std::string>{"Q:Bid:text:1", "Q:Bid:other:0", "Q:Ask:text:1",
                                      "P:Bid:text:0", "P:Ask:text:0"}));
  EXPECT_EQ(
      runs(nullptr, server_->Hsz("Bid")),
      (std::vector<std::string>{"Q:Bid:text:1", "Q:Bid:other:0", "R:Bid:text:0", "P:Bid:text:0"}));

  // Ended and stopped links leave the post, and a conversation that takes
  // an ended one's slot starts with none.
  ASSERT_TRUE(DdeDisconnect(late));
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, early, a_->Hsz("Bid"), kOtherFormat, XTYP_ADVSTOP,
                                 1000, nullptr),
            FlagReply(TRUE));
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(DdeDisconnect(a_->Connect("Svc", "Topic")));
  open("Topic", "S");
  EXPECT_EQ(runs(nullptr, nullptr),
            (std::vector<std::string>{"Q:Bid:text:0", "Q:Ask:text:0", "R:Bid:text:0"}));
}

// The server ends its conversation with one client while that client's
// data is still queued, and posts again: the other client gets both.
TEST_F(Advise, TheOtherClientGetsEveryUpdateWhenOneIsDisconnected) {
  ASSERT_EQ(Start(ca_, *a_, "Bid"), FlagReply(TRUE));
  ASSERT_EQ(Start(cb_, *b_, "Bid"), FlagReply(TRUE));
  ASSERT_TRUE(Post("Bid"));
  const std::vector<Event> confirmed = server_->Of(XTYP_CONNECT_CONFIRM);
  ASSERT_EQ(confirmed.size(), 2u);
  ASSERT_TRUE(DdeDisconnect(confirmed[0].conv));
  value_ = "2";
  ASSERT_TRUE(Post("Bid"));
  ddeml_pump();
  EXPECT_EQ(Received(*b_), (std::vector<std::string>{"Bid:Bid=1", "Bid:Bid=2"}));
}

}  // namespace
}  // namespace ruzid::ddeml::test
