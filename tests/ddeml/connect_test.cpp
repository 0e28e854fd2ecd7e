// Connects: single, lists with several servers, wild connects, filters.
#include <cstring>
#include <memory>

#include "fixture.h"

namespace ddeml_test {
namespace {

using Connect = Engine;

std::vector<HCONV> walk(HCONVLIST list) {
  std::vector<HCONV> out;
  for (HCONV c = DdeQueryNextServer(list, nullptr); c; c = DdeQueryNextServer(list, c))
    out.push_back(c);
  return out;
}

TEST_F(Connect, ConnectAsksTheServerAndConfirmsWithItsOwnHandle) {
  Peer server, client;
  server.serve("Svc");
  const HSZ svc = client.hsz("Svc"), topic = client.hsz("Topic");
  const HCONV conv = DdeConnect(client.id, svc, topic, nullptr);
  ASSERT_NE(conv, nullptr);
  ASSERT_EQ(server.of(XTYP_CONNECT).size(), 1u);
  const Event ask = server.of(XTYP_CONNECT)[0];
  EXPECT_EQ(ask.hsz1, topic);
  EXPECT_EQ(ask.hsz2, svc);
  EXPECT_NE(ask.data1, 0u);  // the conversation context
  EXPECT_EQ(ask.data2, ULONG_PTR{FALSE});
  ASSERT_EQ(server.of(XTYP_CONNECT_CONFIRM).size(), 1u);
  const HCONV serverSide = server.of(XTYP_CONNECT_CONFIRM)[0].conv;
  EXPECT_NE(serverSide, nullptr);
  EXPECT_NE(serverSide, conv);
  // A transaction reaches the server on that same handle.
  DdeClientTransaction(nullptr, 0, conv, client.hsz("Item"), CF_TEXT, XTYP_REQUEST, 1000, nullptr);
  ASSERT_EQ(server.of(XTYP_REQUEST).size(), 1u);
  EXPECT_EQ(server.of(XTYP_REQUEST)[0].conv, serverSide);
}

TEST_F(Connect, NoServerMeansNoConversation) {
  Peer refusing, other, client;
  refusing.serve("Svc");
  other.serve("Other");
  refusing.reply[XTYP_CONNECT] = [](const Event&) { return nullptr; };
  EXPECT_EQ(client.connect("Svc", "T"), nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  // With name filtering a server hears only of its own services.
  EXPECT_TRUE(other.of(XTYP_CONNECT).empty());
  EXPECT_TRUE(refusing.of(XTYP_CONNECT_CONFIRM).empty());
}

TEST_F(Connect, ServerFlagsDecideWhoIsAsked) {
  struct Case {
    DWORD flags;
    bool registers;
    bool self;  // the client connects to itself
    bool asked;
    bool confirmed;
  } cases[] = {
      {0, true, false, true, true},
      {CBF_SKIP_CONNECT_CONFIRMS, true, false, true, false},
      {CBF_FAIL_CONNECTIONS, true, false, false, false},
      {CBF_FAIL_ALLSVRXACTIONS, true, false, false, false},
      {0, false, false, false, false},
      {0, true, true, true, true},
      {CBF_FAIL_SELFCONNECTIONS, true, true, false, false},
      {CBF_FAIL_SELFCONNECTIONS, true, false, true, true},
  };
  for (const Case& c : cases) {
    ddeml_reset();
    Peer server(c.flags), other;
    if (c.registers) server.serve("Svc");
    Peer& client = c.self ? server : other;
    const HCONV conv = client.connect("Svc", "T");
    EXPECT_EQ(conv != nullptr, c.asked) << c.flags;
    EXPECT_EQ(server.of(XTYP_CONNECT).size(), c.asked ? 1u : 0u) << c.flags;
    EXPECT_EQ(server.of(XTYP_CONNECT_CONFIRM).size(), c.confirmed ? 1u : 0u) << c.flags;
    if (c.asked) {
      EXPECT_EQ(server.of(XTYP_CONNECT)[0].data2, ULONG_PTR(c.self));
    }
  }
}

TEST_F(Connect, FilterOffHearsEveryServiceAndClientOnlyNone) {
  Peer open, clientOnly(APPCMD_CLIENTONLY), client;
  ASSERT_NE(DdeNameService(open.id, nullptr, nullptr, DNS_FILTEROFF), nullptr);
  EXPECT_EQ(DdeNameService(clientOnly.id, nullptr, nullptr, DNS_FILTEROFF), nullptr);
  EXPECT_EQ(DdeGetLastError(clientOnly.id), UINT{DMLERR_DLL_USAGE});
  EXPECT_NE(client.connect("Anything", "T"), nullptr);
  EXPECT_EQ(open.of(XTYP_CONNECT).size(), 1u);
  EXPECT_TRUE(clientOnly.events.empty());
}

TEST_F(Connect, ListHoldsOneConversationPerAcceptingServer) {
  Peer s1, s2, s3, client;
  for (Peer* s : {&s1, &s2, &s3}) s->serve("Svc");
  s2.reply[XTYP_CONNECT] = [](const Event&) { return nullptr; };
  const HCONVLIST list =
      DdeConnectList(client.id, client.hsz("Svc"), client.hsz("T"), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  const std::vector<HCONV> convs = walk(list);
  ASSERT_EQ(convs.size(), 2u);
  EXPECT_NE(convs[0], convs[1]);
  EXPECT_EQ(s1.of(XTYP_CONNECT_CONFIRM).size(), 1u);
  EXPECT_TRUE(s2.of(XTYP_CONNECT_CONFIRM).empty());
  EXPECT_EQ(s3.of(XTYP_CONNECT_CONFIRM).size(), 1u);
  EXPECT_EQ(DdeQueryNextServer(list, convs[1]), nullptr);

  // Connecting again with the list adds no duplicate and drops the dead.
  DdeDisconnect(s1.of(XTYP_CONNECT_CONFIRM)[0].conv);
  s2.reply[XTYP_CONNECT] = [](const Event&) { return flag(TRUE); };
  const HCONVLIST again =
      DdeConnectList(client.id, client.hsz("Svc"), client.hsz("T"), list, nullptr);
  EXPECT_EQ(again, list);
  const std::vector<HCONV> now = walk(list);
  ASSERT_EQ(now.size(), 3u);  // s3's old one, then s1 and s2 anew
  EXPECT_EQ(now[0], convs[1]);
  EXPECT_EQ(s3.of(XTYP_CONNECT).size(), 1u);

  ASSERT_TRUE(DdeDisconnectList(list));
  EXPECT_EQ(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_FALSE(DdeDisconnectList(list));
  ddeml_pump();
  for (Peer* s : {&s1, &s2, &s3}) EXPECT_EQ(s->of(XTYP_DISCONNECT).size(), 1u);
}

TEST_F(Connect, ListWithNoServerFails) {
  Peer client;
  EXPECT_EQ(DdeConnectList(client.id, client.hsz("None"), client.hsz("T"), nullptr, nullptr),
            nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(DdeQueryNextServer(nullptr, nullptr), nullptr);
}

TEST_F(Connect, WildConnectTakesTheServersPairs) {
  Peer server, client;
  server.serve("Svc");
  const HSZ svc = server.hsz("Svc"), t1 = server.hsz("One"), t2 = server.hsz("Two");
  server.reply[XTYP_WILDCONNECT] = [&](const Event&) {
    HSZPAIR pairs[3] = {{svc, t1}, {svc, t2}, {nullptr, nullptr}};
    return DdeCreateDataHandle(server.id, reinterpret_cast<LPBYTE>(pairs), sizeof pairs, 0, nullptr,
                               CF_TEXT, 0);
  };
  const HCONVLIST list = DdeConnectList(client.id, svc, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(walk(list).size(), 2u);
  ASSERT_EQ(server.of(XTYP_WILDCONNECT).size(), 1u);
  EXPECT_EQ(server.of(XTYP_WILDCONNECT)[0].hsz1, nullptr);
  EXPECT_EQ(server.of(XTYP_WILDCONNECT)[0].hsz2, svc);
  const auto confirms = server.of(XTYP_CONNECT_CONFIRM);
  ASSERT_EQ(confirms.size(), 2u);
  EXPECT_EQ(confirms[0].hsz1, t1);
  EXPECT_EQ(confirms[1].hsz1, t2);
  EXPECT_TRUE(server.of(XTYP_CONNECT).empty());

  // DdeConnect with a zero topic takes the first pair only.
  const HCONV one = DdeConnect(client.id, nullptr, nullptr, nullptr);
  EXPECT_NE(one, nullptr);
  EXPECT_EQ(server.of(XTYP_CONNECT_CONFIRM).size(), 3u);
  EXPECT_EQ(server.of(XTYP_CONNECT_CONFIRM)[2].hsz1, t1);
}

TEST_F(Connect, ServerThatEndsTheClientWhileAskedLeavesNothingBehind) {
  Peer server;
  auto client = std::make_unique<Peer>();
  server.serve("Svc");
  server.reply[XTYP_CONNECT] = [&](const Event&) {
    DdeUninitialize(client->id);
    return reinterpret_cast<HDDEDATA>(TRUE);
  };
  EXPECT_EQ(client->connect("Svc", "T"), nullptr);
  EXPECT_TRUE(server.of(XTYP_CONNECT_CONFIRM).empty());
  client.reset();
  EXPECT_EQ(ddeml_pump(), 0);
}

}  // namespace
}  // namespace ddeml_test
