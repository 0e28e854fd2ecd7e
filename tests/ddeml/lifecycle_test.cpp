// Disconnects from either side, the end of an instance, the engine reset.
#include "fixture.h"

namespace ddeml_test {
namespace {

using Lifecycle = Engine;

TEST_F(Lifecycle, DisconnectFromEitherSideTellsThePartnerOnce) {
  for (bool fromClient : {true, false}) {
    ddeml_reset();
    Peer server, client;
    server.serve("Svc");
    const HCONV c = client.connect("Svc", "T");
    ASSERT_NE(c, nullptr);
    const HCONV s = server.of(XTYP_CONNECT_CONFIRM).at(0).conv;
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
    EXPECT_FALSE(DdeDisconnect(mine));
    EXPECT_EQ(DdeGetLastError(ender.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
    EXPECT_TRUE(partner.of(XTYP_DISCONNECT).empty());
    ddeml_pump();
    ASSERT_EQ(partner.of(XTYP_DISCONNECT).size(), 1u) << fromClient;
    EXPECT_EQ(partner.of(XTYP_DISCONNECT)[0].conv, theirs);
    EXPECT_TRUE(duringCallback);
    EXPECT_TRUE(ender.of(XTYP_DISCONNECT).empty());
    // Afterwards both handles are refused.
    EXPECT_FALSE(DdeDisconnect(theirs));
    EXPECT_EQ(
        DdeClientTransaction(nullptr, 0, c, client.hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
        nullptr);
  }
}

TEST_F(Lifecycle, TransactionOnAConversationWhosePartnerLeft) {
  Peer server, client;
  server.serve("Svc");
  const HCONV c = client.connect("Svc", "T");
  server.end();
  // Until its XTYP_DISCONNECT is delivered the handle stays, without a partner.
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, c, client.hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
      nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(client.of(XTYP_DISCONNECT).size(), 1u);  // delivered by that transaction's wait
  EXPECT_EQ(client.of(XTYP_UNREGISTER).size(), 1u);
}

TEST_F(Lifecycle, SkippedDisconnectsEndTheConversationSilently) {
  Peer server, client(CBF_SKIP_DISCONNECTS);
  server.serve("Svc");
  const HCONV c = client.connect("Svc", "T");
  ASSERT_TRUE(DdeDisconnect(server.of(XTYP_CONNECT_CONFIRM).at(0).conv));
  ddeml_pump();
  EXPECT_TRUE(client.of(XTYP_DISCONNECT).empty());
  EXPECT_FALSE(DdeDisconnect(c));
}

TEST_F(Lifecycle, UninitializeEndsEverythingTheInstanceHad) {
  Peer server, client, bystander;
  server.serve("Svc");
  server.reply[XTYP_ADVSTART] = [](const Event&) { return flag(TRUE); };
  const HCONV c = client.connect("Svc", "T");
  const HCONVLIST list =
      DdeConnectList(client.id, client.hsz("Svc"), client.hsz("T"), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(
      DdeClientTransaction(nullptr, 0, c, client.hsz("I"), CF_TEXT, XTYP_ADVSTART, 10, nullptr),
      flag(TRUE));
  const HSZ own = server.hsz("OnlyTheServer");
  const HDDEDATA data = server.text("x", HDATA_APPOWNED);
  ddeml_pump();
  client.events.clear();
  bystander.events.clear();

  server.end();
  ddeml_pump();
  EXPECT_EQ(client.of(XTYP_DISCONNECT).size(), 2u);  // the conversation and the list's
  EXPECT_EQ(client.of(XTYP_UNREGISTER).size(), 1u);
  EXPECT_EQ(bystander.of(XTYP_UNREGISTER).size(), 1u);
  EXPECT_TRUE(bystander.of(XTYP_DISCONNECT).empty());
  EXPECT_EQ(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_EQ(DdeGetData(data, nullptr, 0, 0), 0u);
  EXPECT_FALSE(DdeFreeDataHandle(data));
  EXPECT_EQ(DdeQueryStringA(client.id, own, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(client.connect("Svc", "T"), nullptr);
  EXPECT_FALSE(DdePostAdvise(server.id, nullptr, nullptr));
}

TEST_F(Lifecycle, CallbacksMayEndAnyInstance) {
  struct Case {
    bool endServer;  // else the client
  } cases[] = {{true}, {false}};
  for (const Case& k : cases) {
    ddeml_reset();
    Peer server, client, watcher;
    server.serve("Svc");
    const HCONV c = client.connect("Svc", "T");
    ASSERT_NE(c, nullptr);
    server.reply[XTYP_REQUEST] = [&](const Event&) {
      const HDDEDATA h = server.text("late");
      (k.endServer ? server : client).end();
      return h;
    };
    EXPECT_EQ(
        DdeClientTransaction(nullptr, 0, c, client.hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
        nullptr);
    ddeml_pump();
    // The other side heard of the end; the engine has nothing left dangling.
    EXPECT_EQ((k.endServer ? client : server).of(XTYP_DISCONNECT).size(), 1u);
    EXPECT_EQ(watcher.of(XTYP_UNREGISTER).size(), k.endServer ? 1u : 0u);
    EXPECT_FALSE(DdeDisconnect(c));
  }
}

TEST_F(Lifecycle, ResetFromInsideACallbackIsSafe) {
  for (UINT type : {UINT{XTYP_REQUEST}, UINT{XTYP_ADVREQ}, UINT{XTYP_CONNECT_CONFIRM}}) {
    ddeml_reset();
    Peer server, client;
    server.serve("Svc");
    server.reply[XTYP_ADVSTART] = [](const Event&) { return flag(TRUE); };
    server.reply[type] = [&](const Event&) {
      const HDDEDATA h = server.text("gone");
      ddeml_reset();
      return h;
    };
    const HCONV c = client.connect("Svc", "T");
    const HSZ item = client.hsz("I");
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
  server.serve("Svc");
  const HCONV c = client.connect("Svc", "T");
  const HSZ h = client.hsz("Kept");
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
}  // namespace ddeml_test
