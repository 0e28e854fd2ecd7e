// Blocked conversations: CBR_BLOCK suspends a conversation until the server
// calls DdeEnableCallback; what arrives meanwhile is held and times out.
#include <cstring>
#include <string>

#include "fixture.h"

namespace ddeml_test {
namespace {

// A server on "Svc" with two conversations from one client on topic "T".
class Blocking : public ServerAndClient {
 protected:
  // Ends with a pump so that nothing queued by the connects is left for a test to see. The
  // recorded events are not cleared, since the server's side of the conversation is read from
  // them; tests therefore count calls by type or from a remembered position.
  void SetUp() override {
    ServerAndClient::SetUp();
    conv = client->connect("Svc", "T");
    other = client->connect("Svc", "T");
    ASSERT_NE(conv, nullptr);
    ASSERT_NE(other, nullptr);
    // The first confirmation belongs to conv because it connected before other. DdeEnableCallback
    // on the server needs this handle, not the client's.
    serverSide = server->of(XTYP_CONNECT_CONFIRM).at(0).conv;
    item = client->hsz("Item");
    server->reply[XTYP_REQUEST] = [this](const Event&) { return server->text("v"); };
    for (UINT type : {UINT{XTYP_POKE}, UINT{XTYP_EXECUTE}})
      server->reply[type] = [](const Event&) { return flag(DDE_FACK); };
    server->reply[XTYP_ADVSTART] = [](const Event&) { return flag(TRUE); };
    ddeml_pump();
  }

  // Only a poke or an execute sends the payload, with its terminating zero: "first" goes out as 6
  // bytes. Other types pass length 0, and an execute names no item. A null result means the
  // transaction failed, here mostly by timing out after 1000 ms.
  HDDEDATA run(UINT type, HCONV on, const char* payload = "x") {
    const bool carries = type == XTYP_POKE || type == XTYP_EXECUTE;
    return DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(payload)),
                                carries ? static_cast<DWORD>(std::strlen(payload) + 1) : 0, on,
                                type == XTYP_EXECUTE ? nullptr : item, CF_TEXT, type, 1000,
                                nullptr);
  }
  // Blocks the conversation once, with the callback of this type.
  void blockWith(UINT type) {
    // The usual answer is copied first and put back during the blocked call, so the same
    // transaction gets it when it runs again. Assigning another reply before that call would
    // remove the block.
    auto normal = server->reply[type];
    server->reply[type] = [this, type, normal](const Event&) {
      server->reply[type] = normal;
      return CBR_BLOCK;
    };
  }
  size_t calls(UINT type) const { return server->of(type).size(); }
  // A fresh engine and peers, for each case of a table.
  void restart() {
    // The framework has already run SetUp once, so the pair starts with TearDown; it ends set up,
    // ready for the framework's own TearDown. Handles saved from before the call are stale
    // afterwards, while the members are assigned anew.
    TearDown();
    SetUp();
  }

  HCONV conv = nullptr, other = nullptr, serverSide = nullptr;
  HSZ item = nullptr;
};

TEST_F(Blocking, BlockedTransactionsTimeOutAndRunAgainWhenEnabled) {
  struct Case {
    UINT type;
    UINT timeout;
  } cases[] = {{XTYP_REQUEST, DMLERR_DATAACKTIMEOUT},
               {XTYP_POKE, DMLERR_POKEACKTIMEOUT},
               {XTYP_EXECUTE, DMLERR_EXECACKTIMEOUT},
               {XTYP_ADVSTART, DMLERR_ADVACKTIMEOUT}};
  for (const Case& c : cases) {
    restart();
    blockWith(c.type);
    EXPECT_EQ(run(c.type, conv, "first"), nullptr);
    EXPECT_EQ(DdeGetLastError(client->id), c.timeout) << c.type;
    EXPECT_EQ(calls(c.type), 1u);
    // The conversation stays suspended: a later transaction times out too,
    // without reaching the server; the other conversation is not suspended.
    EXPECT_EQ(run(XTYP_POKE, conv, "second"), nullptr);
    EXPECT_EQ(DdeGetLastError(client->id), UINT{DMLERR_POKEACKTIMEOUT}) << c.type;
    // For the poke case the one call is "first", which was blocked; "second" never reached the
    // callback. In the other cases no poke has run yet, hence 0.
    EXPECT_EQ(calls(XTYP_POKE), c.type == XTYP_POKE ? 1u : 0u);
    const HDDEDATA fine = run(XTYP_REQUEST, other);
    EXPECT_NE(fine, nullptr) << c.type;
    DdeFreeDataHandle(fine);
    EXPECT_TRUE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));

    // Enabling runs the blocked transaction again, then the one held after it.
    const size_t before = server->events.size();
    // Both held transactions run inside this call, without a pump, in the order they arrived. That
    // is why exactly two events follow the remembered position.
    ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEALL));
    ASSERT_EQ(server->events.size(), before + 2) << c.type;
    const Event again = server->events[before], next = server->events[before + 1];
    EXPECT_EQ(again.type, c.type);
    EXPECT_EQ(again.conv, serverSide);
    EXPECT_EQ(again.hsz2, c.type == XTYP_EXECUTE ? nullptr : item);
    if (c.type == XTYP_POKE || c.type == XTYP_EXECUTE) {
      EXPECT_STREQ(again.data.c_str(), "first");
    }
    EXPECT_EQ(next.type, UINT{XTYP_POKE});
    EXPECT_STREQ(next.data.c_str(), "second");
    EXPECT_FALSE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));
    // Callbacks run at once again.
    const HDDEDATA now = run(XTYP_REQUEST, conv);
    EXPECT_NE(now, nullptr) << c.type;
    DdeFreeDataHandle(now);
  }
}

TEST_F(Blocking, AnswersOfTheLateRunAreDropped) {
  // A request's data is taken and freed; an advise start makes no link.
  HDDEDATA late = nullptr;
  blockWith(XTYP_REQUEST);
  EXPECT_EQ(run(XTYP_REQUEST, conv), nullptr);
  // Set only after the blocked run, which has by then restored the usual answer. Set earlier, it
  // would replace the block and the request would be answered at once.
  server->reply[XTYP_REQUEST] = [&](const Event&) { return late = server->text("late"); };
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEALL));
  ASSERT_NE(late, nullptr);
  // Size 0 for a handle that held "late" shows that the engine has freed it: the client gave up
  // waiting, so nobody else would.
  EXPECT_EQ(DdeGetData(late, nullptr, 0, 0), 0u);

  blockWith(XTYP_ADVSTART);
  EXPECT_EQ(run(XTYP_ADVSTART, conv), nullptr);
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEALL));
  // One blocked call and one late call. The late one answers TRUE, yet the client has already
  // timed out, so the post below finds no link to ask for data.
  EXPECT_EQ(calls(XTYP_ADVSTART), 2u);
  ASSERT_TRUE(DdePostAdvise(server->id, nullptr, nullptr));
  EXPECT_TRUE(server->of(XTYP_ADVREQ).empty());
  EXPECT_EQ(ddeml_pump(), 0);
  EXPECT_TRUE(client->of(XTYP_ADVDATA).empty());
}

TEST_F(Blocking, EnableOneRunsOneTransactionAndBlocksAgain) {
  blockWith(XTYP_POKE);
  // "a" reaches the callback and is blocked; "b" and "c" are held behind it without a call. The
  // loop then runs "a" again as call 2 and "b" as call 3, which leaves "c" waiting.
  for (const char* v : {"a", "b", "c"}) EXPECT_EQ(run(XTYP_POKE, conv, v), nullptr);
  ASSERT_EQ(calls(XTYP_POKE), 1u);
  for (size_t n = 2; n <= 3; ++n) {
    ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEONE));
    ASSERT_EQ(calls(XTYP_POKE), n);
    EXPECT_TRUE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));
  }
  EXPECT_STREQ(server->of(XTYP_POKE)[1].data.c_str(), "a");
  EXPECT_STREQ(server->of(XTYP_POKE)[2].data.c_str(), "b");
  // Runs "c", the last one held, so the query that follows finds nothing waiting even though the
  // conversation is suspended again.
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEONE));
  EXPECT_FALSE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));
  // With nothing held, the next transaction runs and then blocks again.
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEONE));
  EXPECT_EQ(run(XTYP_POKE, conv, "d"), flag(TRUE));
  EXPECT_EQ(run(XTYP_POKE, conv, "e"), nullptr);
  // "a" twice, then "b", "c" and "d" once each. "e" is held, because "d" used up the single run
  // allowed.
  EXPECT_EQ(calls(XTYP_POKE), 5u);
  EXPECT_TRUE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));
}

TEST_F(Blocking, DisableSuspendsEveryConversationOrOne) {
  struct Case {
    bool all;  // hConv 0: every conversation of the instance
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    restart();
    ASSERT_TRUE(DdeEnableCallback(server->id, c.all ? nullptr : serverSide, EC_DISABLE));
    EXPECT_EQ(run(XTYP_REQUEST, conv), nullptr);
    EXPECT_EQ(DdeGetLastError(client->id), UINT{DMLERR_DATAACKTIMEOUT});
    const HDDEDATA onOther = run(XTYP_REQUEST, other);
    EXPECT_EQ(onOther != nullptr, !c.all);
    DdeFreeDataHandle(onOther);
    // With every conversation disabled both requests are held, so the count goes from 0 to 2 on
    // enabling. With one disabled, the request on the other has already run, and enabling adds
    // only the held one.
    EXPECT_EQ(calls(XTYP_REQUEST), c.all ? 0u : 1u);
    EXPECT_TRUE(DdeEnableCallback(server->id, nullptr, EC_QUERYWAITING));
    ASSERT_TRUE(DdeEnableCallback(server->id, nullptr, EC_ENABLEALL));
    EXPECT_EQ(calls(XTYP_REQUEST), 2u);
  }
}

TEST_F(Blocking, ALateRunThatBlocksAgainStaysHeld) {
  blockWith(XTYP_EXECUTE);
  EXPECT_EQ(run(XTYP_EXECUTE, conv, "[go]"), nullptr);
  // Unlike blockWith, this answer blocks every time, so the late run is suspended again and keeps
  // its place ahead of the request sent next. Once the reply changes, enabling runs the execute a
  // third time and then that request.
  server->reply[XTYP_EXECUTE] = [](const Event&) { return CBR_BLOCK; };
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEALL));
  EXPECT_EQ(calls(XTYP_EXECUTE), 2u);
  EXPECT_TRUE(DdeEnableCallback(server->id, serverSide, EC_QUERYWAITING));
  EXPECT_EQ(run(XTYP_REQUEST, conv), nullptr);
  EXPECT_TRUE(server->of(XTYP_REQUEST).empty());
  server->reply[XTYP_EXECUTE] = [](const Event&) { return flag(DDE_FACK); };
  ASSERT_TRUE(DdeEnableCallback(server->id, serverSide, EC_ENABLEALL));
  EXPECT_EQ(calls(XTYP_EXECUTE), 3u);
  EXPECT_STREQ(server->of(XTYP_EXECUTE)[2].data.c_str(), "[go]");
  EXPECT_EQ(calls(XTYP_REQUEST), 1u);
}

TEST_F(Blocking, EndingTheConversationForgetsWhatWasHeld) {
  blockWith(XTYP_REQUEST);
  EXPECT_EQ(run(XTYP_REQUEST, conv), nullptr);
  EXPECT_EQ(run(XTYP_REQUEST, conv), nullptr);
  ASSERT_TRUE(DdeDisconnect(conv));
  EXPECT_FALSE(DdeEnableCallback(server->id, nullptr, EC_QUERYWAITING));
  // Enabling still succeeds with nothing to run. The count stays at 1, the call that was blocked;
  // neither it nor the request held behind it runs after the disconnect.
  ASSERT_TRUE(DdeEnableCallback(server->id, nullptr, EC_ENABLEALL));
  EXPECT_EQ(calls(XTYP_REQUEST), 1u);
}

TEST_F(Blocking, EnableCallbackRefusesBadArguments) {
  struct Case {
    // Used as a flag, not as an instance: 1 stands for the server's id, which is known only at run
    // time, and 0 is passed on as it is. With 0 there is no instance to hold an error, so none is
    // looked up.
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
  // Must be filled in before the loop: with a null conversation EC_DISABLE is valid and suspends
  // all of the server's conversations, so the call would succeed.
  cases[4].conv = conv;
  for (const Case& c : cases) {
    EXPECT_FALSE(DdeEnableCallback(c.inst ? server->id : 0, c.conv, c.command)) << c.command;
    if (c.reported) {
      EXPECT_EQ(DdeGetLastError(server->id), UINT{DMLERR_INVALIDPARAMETER});
    }
  }
  // The client may name its own side; only server transactions block here.
  EXPECT_TRUE(DdeEnableCallback(client->id, conv, EC_DISABLE));
  const HDDEDATA h = run(XTYP_REQUEST, conv);
  EXPECT_NE(h, nullptr);
  DdeFreeDataHandle(h);
}

}  // namespace
}  // namespace ddeml_test
