// Blocked conversations: CBR_BLOCK suspends a conversation until the server
// calls DdeEnableCallback; what arrives meanwhile is held and times out.
#include <cstring>
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

// A server on "Svc" with two conversations from one client on topic "T".
class Blocking : public ServerAndClient {
 protected:
  // Both conversations share topic "T" and one client, so a test can suspend the first and use the
  // second to show that the block is per conversation.
  void SetUp() override {
    ServerAndClient::SetUp();
    conv_ = client_->Connect("Svc", "T");
    other_ = client_->Connect("Svc", "T");
    ASSERT_NE(conv_, nullptr);
    ASSERT_NE(other_, nullptr);
    // conv_ was connected first, so the first confirmation carries its server side. Enable calls
    // made with the server's id need this handle, not the client's.
    serverSide_ = server_->Of(XTYP_CONNECT_CONFIRM).at(0).conv;
    item_ = client_->Hsz("Item");
    server_->reply[XTYP_REQUEST] = [this](const Event&) { return server_->Text("v"); };
    // The client sees DDE_FACK from a poke as a result of TRUE, which
    // EnableOneRunsOneTransactionAndBlocksAgain checks.
    for (UINT type : {UINT{XTYP_POKE}, UINT{XTYP_EXECUTE}})
      server_->reply[type] = [](const Event&) { return FlagReply(DDE_FACK); };
    server_->reply[XTYP_ADVSTART] = [](const Event&) { return FlagReply(TRUE); };
    // Delivers what the setup left queued, so a later ddeml_pump() count covers only the test's
    // own messages.
    ddeml_pump();
  }

  // Sends one synchronous transaction with a 1000 ms timeout; a null result means it failed, and
  // the client's last error tells why. Only pokes and executes send bytes: the length counts the
  // terminating zero, so "first" goes out as 6 bytes and the server can compare it as a string. An
  // execute names no item.
  HDDEDATA Run(UINT type, HCONV on, const char* payload = "x") {
    const bool carries = type == XTYP_POKE || type == XTYP_EXECUTE;
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(payload)),
                                carries ? static_cast<DWORD>(std::strlen(payload) + 1) : 0, on,
                                type == XTYP_EXECUTE ? nullptr : item_, CF_TEXT, type, 1000,
                                nullptr);
  }
  // Blocks the conversation once, with the callback of this type.
  void BlockWith(UINT type) {
    auto normal = server_->reply[type];
    // The first call puts the earlier answer back before it returns CBR_BLOCK. Without that, the
    // run after enabling would block again instead of being answered.
    server_->reply[type] = [this, type, normal](const Event&) {
      server_->reply[type] = normal;
      return CBR_BLOCK;
    };
  }
  // Counts callback runs, not transactions: one that blocks and later runs again counts twice.
  size_t Calls(UINT type) const { return server_->Of(type).size(); }
  // A fresh engine and peers, for each case of a table.
  void Restart() {
    // Also discards the state the framework's own SetUp made before the test body. The handles,
    // recorded events and replies are all new afterwards, so counts start from zero in each case.
    TearDown();
    SetUp();
  }

  HCONV conv_ = nullptr, other_ = nullptr, serverSide_ = nullptr;
  HSZ item_ = nullptr;
};

// Each row blocks one transaction type and expects the timeout error that belongs to that type.
// Two transactions are then waiting, the blocked "first" and the poke "second", and must run in
// that order.
TEST_F(Blocking, BlockedTransactionsTimeOutAndRunAgainWhenEnabled) {
  struct Case {
    UINT type;
    UINT timeout;
  } cases[] = {{XTYP_REQUEST, DMLERR_DATAACKTIMEOUT},
               {XTYP_POKE, DMLERR_POKEACKTIMEOUT},
               {XTYP_EXECUTE, DMLERR_EXECACKTIMEOUT},
               {XTYP_ADVSTART, DMLERR_ADVACKTIMEOUT}};
  for (const Case& c : cases) {
    Restart();
    BlockWith(c.type);
    EXPECT_EQ(Run(c.type, conv_, "first"), nullptr);
    EXPECT_EQ(DdeGetLastError(client_->id), c.timeout) << c.type;
    EXPECT_EQ(Calls(c.type), 1u);
    // The conversation stays suspended: a later transaction times out too,
    // without reaching the server; the other conversation is not suspended.
    EXPECT_EQ(Run(XTYP_POKE, conv_, "second"), nullptr);
    EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_POKEACKTIMEOUT}) << c.type;
    // In the poke row the one call is the blocked "first"; in the other rows no poke has reached
    // the server yet.
    EXPECT_EQ(Calls(XTYP_POKE), c.type == XTYP_POKE ? 1u : 0u);
    const HDDEDATA fine = Run(XTYP_REQUEST, other_);
    EXPECT_NE(fine, nullptr) << c.type;
    DdeFreeDataHandle(fine);
    EXPECT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));

    // Enabling runs the blocked transaction again, then the one held after it.
    const size_t before = server_->events.size();
    ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEALL));
    ASSERT_EQ(server_->events.size(), before + 2) << c.type;
    const Event again = server_->events[before], next = server_->events[before + 1];
    EXPECT_EQ(again.type, c.type);
    EXPECT_EQ(again.conv, serverSide_);
    // Run passes no item for an execute, so the repeated callback must show none either.
    EXPECT_EQ(again.hsz2, c.type == XTYP_EXECUTE ? nullptr : item_);
    if (c.type == XTYP_POKE || c.type == XTYP_EXECUTE) {
      EXPECT_STREQ(again.data.c_str(), "first");
    }
    EXPECT_EQ(next.type, UINT{XTYP_POKE});
    EXPECT_STREQ(next.data.c_str(), "second");
    EXPECT_FALSE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));
    // Callbacks run at once again.
    const HDDEDATA now = Run(XTYP_REQUEST, conv_);
    EXPECT_NE(now, nullptr) << c.type;
    DdeFreeDataHandle(now);
  }
}

// By the time the held transaction runs, the client's call has already timed out, so nobody is
// left to take the answer.
TEST_F(Blocking, AnswersOfTheLateRunAreDropped) {
  // A request's data is taken and freed; an advise start makes no link.
  HDDEDATA late = nullptr;
  BlockWith(XTYP_REQUEST);
  EXPECT_EQ(Run(XTYP_REQUEST, conv_), nullptr);
  server_->reply[XTYP_REQUEST] = [&](const Event&) { return late = server_->Text("late"); };
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEALL));
  ASSERT_NE(late, nullptr);
  // With no buffer, DdeGetData returns the size of the data, which would be nonzero for a live
  // handle holding "late". Zero shows that the handle was freed.
  EXPECT_EQ(DdeGetData(late, nullptr, 0, 0), 0u);

  BlockWith(XTYP_ADVSTART);
  EXPECT_EQ(Run(XTYP_ADVSTART, conv_), nullptr);
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEALL));
  // One blocked call and one late run. The late run answers TRUE, yet the post below, which names
  // every topic and item, finds no link to ask.
  EXPECT_EQ(Calls(XTYP_ADVSTART), 2u);
  ASSERT_TRUE(DdePostAdvise(server_->id, nullptr, nullptr));
  EXPECT_TRUE(server_->Of(XTYP_ADVREQ).empty());
  EXPECT_EQ(ddeml_pump(), 0);
  EXPECT_TRUE(client_->Of(XTYP_ADVDATA).empty());
}

// Poke "a" reaches the server and blocks, while "b" and "c" time out unseen. Each EC_ENABLEONE
// then releases one, oldest first.
TEST_F(Blocking, EnableOneRunsOneTransactionAndBlocksAgain) {
  BlockWith(XTYP_POKE);
  for (const char* v : {"a", "b", "c"}) EXPECT_EQ(Run(XTYP_POKE, conv_, v), nullptr);
  ASSERT_EQ(Calls(XTYP_POKE), 1u);
  for (size_t n = 2; n <= 3; ++n) {
    ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEONE));
    ASSERT_EQ(Calls(XTYP_POKE), n);
    EXPECT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));
  }
  // Index 0 is the blocked call of "a", index 1 its second run, and index 2 the first run of "b".
  EXPECT_STREQ(server_->Of(XTYP_POKE)[1].data.c_str(), "a");
  EXPECT_STREQ(server_->Of(XTYP_POKE)[2].data.c_str(), "b");
  // Releases "c", the last one held, so nothing is waiting although the conversation is still
  // suspended.
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEONE));
  EXPECT_FALSE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));
  // With nothing held, the next transaction runs and then blocks again.
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEONE));
  EXPECT_EQ(Run(XTYP_POKE, conv_, "d"), FlagReply(TRUE));
  EXPECT_EQ(Run(XTYP_POKE, conv_, "e"), nullptr);
  // The calls are "a" blocked, "a" again, "b", "c" and "d"; "e" is held without a call.
  EXPECT_EQ(Calls(XTYP_POKE), 5u);
  EXPECT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));
}

TEST_F(Blocking, DisableSuspendsEveryConversationOrOne) {
  struct Case {
    bool all;  // hConv 0: every conversation of the instance
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    Restart();
    ASSERT_TRUE(DdeEnableCallback(server_->id, c.all ? nullptr : serverSide_, EC_DISABLE));
    EXPECT_EQ(Run(XTYP_REQUEST, conv_), nullptr);
    EXPECT_EQ(DdeGetLastError(client_->id), UINT{DMLERR_DATAACKTIMEOUT});
    const HDDEDATA onOther = Run(XTYP_REQUEST, other_);
    EXPECT_EQ(onOther != nullptr, !c.all);
    DdeFreeDataHandle(onOther);
    // Either way the total reaches 2 after enabling. With all suspended, 0 calls ran and both
    // requests are released; with one suspended, the other's request ran at once and one is
    // released.
    EXPECT_EQ(Calls(XTYP_REQUEST), c.all ? 0u : 1u);
    EXPECT_TRUE(DdeEnableCallback(server_->id, nullptr, EC_QUERYWAITING));
    ASSERT_TRUE(DdeEnableCallback(server_->id, nullptr, EC_ENABLEALL));
    EXPECT_EQ(Calls(XTYP_REQUEST), 2u);
  }
}

// A block during the late run suspends the conversation again even though EC_ENABLEALL was given.
// The execute keeps its place and its data, and the request sent after it has to wait behind it.
TEST_F(Blocking, ALateRunThatBlocksAgainStaysHeld) {
  BlockWith(XTYP_EXECUTE);
  EXPECT_EQ(Run(XTYP_EXECUTE, conv_, "[go]"), nullptr);
  server_->reply[XTYP_EXECUTE] = [](const Event&) { return CBR_BLOCK; };
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEALL));
  EXPECT_EQ(Calls(XTYP_EXECUTE), 2u);
  EXPECT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_QUERYWAITING));
  EXPECT_EQ(Run(XTYP_REQUEST, conv_), nullptr);
  EXPECT_TRUE(server_->Of(XTYP_REQUEST).empty());
  server_->reply[XTYP_EXECUTE] = [](const Event&) { return FlagReply(DDE_FACK); };
  ASSERT_TRUE(DdeEnableCallback(server_->id, serverSide_, EC_ENABLEALL));
  EXPECT_EQ(Calls(XTYP_EXECUTE), 3u);
  EXPECT_STREQ(server_->Of(XTYP_EXECUTE)[2].data.c_str(), "[go]");
  EXPECT_EQ(Calls(XTYP_REQUEST), 1u);
}

// Two requests are waiting, one blocked in its callback and one never delivered. The client's
// disconnect drops both on the server's side, so the count stays at the single blocked call.
TEST_F(Blocking, EndingTheConversationForgetsWhatWasHeld) {
  BlockWith(XTYP_REQUEST);
  EXPECT_EQ(Run(XTYP_REQUEST, conv_), nullptr);
  EXPECT_EQ(Run(XTYP_REQUEST, conv_), nullptr);
  ASSERT_TRUE(DdeDisconnect(conv_));
  EXPECT_FALSE(DdeEnableCallback(server_->id, nullptr, EC_QUERYWAITING));
  ASSERT_TRUE(DdeEnableCallback(server_->id, nullptr, EC_ENABLEALL));
  EXPECT_EQ(Calls(XTYP_REQUEST), 1u);
}

TEST_F(Blocking, EnableCallbackRefusesBadArguments) {
  struct Case {
    DWORD inst;
    HCONV conv;
    UINT command;
    bool reported;  // the error goes to the server
  } cases[] = {
      {0, nullptr, EC_ENABLEALL, false},
      {1, nullptr, 0x0001, true},
      {1, nullptr, EC_ENABLEONE | EC_DISABLE, true},
      {1, reinterpret_cast<HCONV>(0x60000001), EC_ENABLEALL, true},
      {1, nullptr, EC_DISABLE, true},  // conv set below: the client's, not the server's
  };
  // The row can only be completed here, since conv_ is made anew by SetUp.
  cases[4].conv = conv_;
  for (const Case& c : cases) {
    // An inst of 1 stands for the server's real id; 0 is passed as it is and belongs to no
    // instance whose last error could be checked.
    EXPECT_FALSE(DdeEnableCallback(c.inst ? server_->id : 0, c.conv, c.command)) << c.command;
    if (c.reported) {
      EXPECT_EQ(DdeGetLastError(server_->id), UINT{DMLERR_INVALIDPARAMETER});
    }
  }
  // The client may name its own side; only server transactions block here.
  EXPECT_TRUE(DdeEnableCallback(client_->id, conv_, EC_DISABLE));
  const HDDEDATA h = Run(XTYP_REQUEST, conv_);
  EXPECT_NE(h, nullptr);
  DdeFreeDataHandle(h);
}

}  // namespace
}  // namespace ruzid::ddeml::test
