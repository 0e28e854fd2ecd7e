// Disconnects from either side, the end of an instance, the engine reset.
#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Lifecycle = Engine;

TEST_F(Lifecycle, DisconnectFromEitherSideTellsThePartnerOnce) {
  for (bool fromClient : {true, false}) {
    ddeml_reset();
    Peer server, client;
    server.Serve("Svc");
    const HCONV c = client.Connect("Svc", "T");
    ASSERT_NE(c, nullptr);
    const HCONV s = server.Of(XTYP_CONNECT_CONFIRM).at(0).conv;
    ddeml_pump();  // the registration notice
    Peer& ender = fromClient ? client : server;
    Peer& partner = fromClient ? server : client;
    const HCONV mine = fromClient ? c : s, theirs = fromClient ? s : c;
    // During its XTYP_DISCONNECT the partner's handle is still known.
    BOOL duringCallback = TRUE;
    partner.reply[XTYP_DISCONNECT] = [&](const Event& e) {
      duringCallback = DdeDisconnect(e.conv);
      return nullptr;
    };
    ASSERT_TRUE(DdeDisconnect(mine));
    // The partner heard of it inside the call, as DDEML's wait for the
    // partner's acknowledgement runs it; nothing is left in the queue.
    ASSERT_EQ(partner.Of(XTYP_DISCONNECT).size(), 1u) << fromClient;
    EXPECT_EQ(ddeml_pump(), 0);
    EXPECT_FALSE(DdeDisconnect(mine));
    EXPECT_EQ(DdeGetLastError(ender.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
    ASSERT_EQ(partner.Of(XTYP_DISCONNECT).size(), 1u) << fromClient;
    EXPECT_EQ(partner.Of(XTYP_DISCONNECT)[0].conv, theirs);
    EXPECT_TRUE(duringCallback);
    EXPECT_TRUE(ender.Of(XTYP_DISCONNECT).empty());
    // Afterwards both handles are refused.
    EXPECT_FALSE(DdeDisconnect(theirs));
    EXPECT_EQ(
        DdeClientTransaction(nullptr, 0, c, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
        nullptr);
  }
}

TEST_F(Lifecycle, TransactionOnAConversationWhosePartnerLeft) {
  Peer server, client;
  server.Serve("Svc");
  const HCONV c = client.Connect("Svc", "T");
  // During its XTYP_DISCONNECT the handle stays, without a partner.
  UINT inside = DMLERR_NO_ERROR;
  client.reply[XTYP_DISCONNECT] = [&](const Event& e) {
    DdeClientTransaction(nullptr, 0, e.conv, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr);
    inside = DdeGetLastError(client.id);
    return nullptr;
  };
  server.End();
  EXPECT_EQ(client.Of(XTYP_DISCONNECT).size(), 1u);  // inside DdeUninitialize
  EXPECT_EQ(inside, UINT{DMLERR_NO_CONV_ESTABLISHED});
  // Afterwards the handle is gone.
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, c, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
      nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_INVALIDPARAMETER});
  EXPECT_EQ(client.Of(XTYP_UNREGISTER).size(), 1u);
}

// Each way of ending conversations tells every partner before it returns,
// once, with the partner's own handle.
TEST_F(Lifecycle, EveryEndTellsThePartnersInsideTheCall) {
  enum class How { kDisconnect, kDisconnectList, kUninitializeClient, kUninitializeServer };
  struct Case {
    How how;
    const char* name;
  } cases[] = {{How::kDisconnect, "DdeDisconnect"},
               {How::kDisconnectList, "DdeDisconnectList"},
               {How::kUninitializeClient, "DdeUninitialize of the client"},
               {How::kUninitializeServer, "DdeUninitialize of the server"}};
  for (const Case& k : cases) {
    ddeml_reset();
    Peer s1, s2, client;
    s1.Serve("Svc");
    s2.Serve("Svc");
    const HCONVLIST list =
        DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    const HCONV first = DdeQueryNextServer(list, nullptr);
    ddeml_pump();
    switch (k.how) {
      case How::kDisconnect:
        ASSERT_TRUE(DdeDisconnect(first));
        break;
      case How::kDisconnectList:
        ASSERT_TRUE(DdeDisconnectList(list));
        break;
      case How::kUninitializeClient:
        client.End();
        break;
      case How::kUninitializeServer:
        s1.End();
        break;
    }
    const bool clientEnded = k.how != How::kUninitializeServer;
    const size_t both = k.how == How::kDisconnect || !clientEnded ? 1u : 2u;
    if (clientEnded) {
      EXPECT_EQ(s1.Of(XTYP_DISCONNECT).size(), 1u) << k.name;
      EXPECT_EQ(s2.Of(XTYP_DISCONNECT).size(), both - 1) << k.name;
      EXPECT_EQ(s1.Of(XTYP_DISCONNECT).at(0).conv, s1.Of(XTYP_CONNECT_CONFIRM).at(0).conv);
      EXPECT_TRUE(client.Of(XTYP_DISCONNECT).empty()) << k.name;
    } else {
      ASSERT_EQ(client.Of(XTYP_DISCONNECT).size(), 1u) << k.name;
      EXPECT_EQ(client.Of(XTYP_DISCONNECT)[0].conv, first);
      EXPECT_TRUE(s2.Of(XTYP_DISCONNECT).empty()) << k.name;
    }
    for (Peer* p : {&s1, &s2, &client})
      for (const Event& e : p->Of(XTYP_DISCONNECT)) EXPECT_EQ(e.data2, ULONG_PTR{FALSE});
  }
}

// The partner's callback runs once the ended instance has gone entirely:
// it cannot reach it again, and whatever it does leaves nothing dangling.
TEST_F(Lifecycle, PartnerCallbackInsideUninitializeFindsTheInstanceGone) {
  Peer server, client;
  server.Serve("Svc");
  const HCONV c = client.Connect("Svc", "T");
  ASSERT_NE(c, nullptr);
  HCONV again = reinterpret_cast<HCONV>(1);
  BOOL uninitInside = TRUE;
  client.reply[XTYP_DISCONNECT] = [&](const Event&) {
    again = client.Connect("Svc", "T");
    uninitInside = DdeUninitialize(server.id);
    return nullptr;
  };
  const DWORD serverId = server.id;
  server.End();
  EXPECT_EQ(client.Of(XTYP_DISCONNECT).size(), 1u);
  EXPECT_EQ(again, nullptr);
  EXPECT_FALSE(uninitInside);
  EXPECT_EQ(DdeGetLastError(serverId), UINT{DMLERR_DLL_NOT_INITIALIZED});
  EXPECT_EQ(server.Of(XTYP_CONNECT).size(), 1u);  // only the first connect
}

TEST_F(Lifecycle, SkippedDisconnectsEndTheConversationSilently) {
  Peer server, client(CBF_SKIP_DISCONNECTS);
  server.Serve("Svc");
  const HCONV c = client.Connect("Svc", "T");
  ASSERT_TRUE(DdeDisconnect(server.Of(XTYP_CONNECT_CONFIRM).at(0).conv));
  ddeml_pump();
  EXPECT_TRUE(client.Of(XTYP_DISCONNECT).empty());
  EXPECT_FALSE(DdeDisconnect(c));
}

TEST_F(Lifecycle, UninitializeEndsEverythingTheInstanceHad) {
  Peer server, client, bystander;
  server.Serve("Svc");
  server.reply[XTYP_ADVSTART] = [](const Event&) { return FlagReply(TRUE); };
  const HCONV c = client.Connect("Svc", "T");
  const HCONVLIST list =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(
      DdeClientTransaction(nullptr, 0, c, client.Hsz("I"), CF_TEXT, XTYP_ADVSTART, 10, nullptr),
      FlagReply(TRUE));
  const HSZ own = server.Hsz("OnlyTheServer");
  const HDDEDATA data = server.Text("x", HDATA_APPOWNED);
  ddeml_pump();
  client.events.clear();
  bystander.events.clear();

  server.End();
  EXPECT_EQ(client.Of(XTYP_DISCONNECT).size(), 2u);  // the conversation and the list's
  ddeml_pump();
  EXPECT_EQ(client.Of(XTYP_UNREGISTER).size(), 1u);
  EXPECT_EQ(bystander.Of(XTYP_UNREGISTER).size(), 1u);
  EXPECT_TRUE(bystander.Of(XTYP_DISCONNECT).empty());
  EXPECT_EQ(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_EQ(DdeGetData(data, nullptr, 0, 0), 0u);
  EXPECT_FALSE(DdeFreeDataHandle(data));
  EXPECT_EQ(DdeQueryStringA(client.id, own, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(client.Connect("Svc", "T"), nullptr);
  EXPECT_FALSE(DdePostAdvise(server.id, nullptr, nullptr));
}

TEST_F(Lifecycle, CallbacksMayEndAnyInstance) {
  struct Case {
    bool endServer;  // else the client
  } cases[] = {{true}, {false}};
  for (const Case& k : cases) {
    ddeml_reset();
    Peer server, client, watcher;
    server.Serve("Svc");
    const HCONV c = client.Connect("Svc", "T");
    ASSERT_NE(c, nullptr);
    server.reply[XTYP_REQUEST] = [&](const Event&) {
      const HDDEDATA h = server.Text("late");
      (k.endServer ? server : client).End();
      return h;
    };
    EXPECT_EQ(
        DdeClientTransaction(nullptr, 0, c, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
        nullptr);
    ddeml_pump();
    // The other side heard of the end; the engine has nothing left dangling.
    EXPECT_EQ((k.endServer ? client : server).Of(XTYP_DISCONNECT).size(), 1u);
    EXPECT_EQ(watcher.Of(XTYP_UNREGISTER).size(), k.endServer ? 1u : 0u);
    EXPECT_FALSE(DdeDisconnect(c));
  }
}

TEST_F(Lifecycle, ResetFromInsideACallbackIsSafe) {
  for (UINT type : {UINT{XTYP_REQUEST}, UINT{XTYP_ADVREQ}, UINT{XTYP_CONNECT_CONFIRM}}) {
    ddeml_reset();
    Peer server, client;
    server.Serve("Svc");
    server.reply[XTYP_ADVSTART] = [](const Event&) { return FlagReply(TRUE); };
    server.reply[type] = [&](const Event&) {
      const HDDEDATA h = server.Text("gone");
      ddeml_reset();
      return h;
    };
    const HCONV c = client.Connect("Svc", "T");
    const HSZ item = client.Hsz("I");
    DdeClientTransaction(nullptr, 0, c, item, CF_TEXT, XTYP_ADVSTART, 10, nullptr);
    EXPECT_EQ(DdeClientTransaction(nullptr, 0, c, item, CF_TEXT, XTYP_REQUEST, 10, nullptr),
              nullptr);
    DdePostAdvise(server.id, nullptr, nullptr);
    EXPECT_EQ(ddeml_pump(), 0) << type;
    EXPECT_FALSE(DdeDisconnect(c));
  }
}

TEST_F(Lifecycle, ResetEndsEveryInstanceWithoutCallbacks) {
  Peer server, client;
  server.Serve("Svc");
  const HCONV c = client.Connect("Svc", "T");
  const HSZ h = client.Hsz("Kept");
  ddeml_pump();
  server.events.clear();
  client.events.clear();
  ddeml_reset();
  EXPECT_EQ(ddeml_pump(), 0);
  EXPECT_TRUE(server.events.empty());
  EXPECT_TRUE(client.events.empty());
  EXPECT_FALSE(DdeDisconnect(c));
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_DLL_NOT_INITIALIZED});
  DWORD fresh = 0;
  ASSERT_EQ(DdeInitializeA(
                &fresh,
                [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA {
                  return nullptr;
                },
                0, 0),
            UINT{DMLERR_NO_ERROR});
  EXPECT_EQ(DdeQueryStringA(fresh, h, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 1u);
}

}  // namespace
}  // namespace ruzid::ddeml::test
