// Connects: single, lists with several servers, wild connects, filters.
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Connect = Engine;

std::vector<HCONV> Walk(HCONVLIST list) {
  std::vector<HCONV> out;
  for (HCONV c = DdeQueryNextServer(list, nullptr); c; c = DdeQueryNextServer(list, c))
    out.push_back(c);
  return out;
}

TEST_F(Connect, ConnectAsksTheServerAndConfirmsWithItsOwnHandle) {
  Peer server, client;
  server.Serve("Svc");
  const HSZ svc = client.Hsz("Svc"), topic = client.Hsz("Topic");
  const HCONV conv = DdeConnect(client.id, svc, topic, nullptr);
  ASSERT_NE(conv, nullptr);
  ASSERT_EQ(server.Of(XTYP_CONNECT).size(), 1u);
  const Event ask = server.Of(XTYP_CONNECT)[0];
  EXPECT_EQ(ask.hsz1, topic);
  EXPECT_EQ(ask.hsz2, svc);
  EXPECT_NE(ask.data1, 0u);  // the conversation context
  EXPECT_EQ(ask.data2, ULONG_PTR{FALSE});
  ASSERT_EQ(server.Of(XTYP_CONNECT_CONFIRM).size(), 1u);
  const HCONV serverSide = server.Of(XTYP_CONNECT_CONFIRM)[0].conv;
  EXPECT_NE(serverSide, nullptr);
  EXPECT_NE(serverSide, conv);
  // A transaction reaches the server on that same handle.
  DdeClientTransaction(nullptr, 0, conv, client.Hsz("Item"), CF_TEXT, XTYP_REQUEST, 1000, nullptr);
  ASSERT_EQ(server.Of(XTYP_REQUEST).size(), 1u);
  EXPECT_EQ(server.Of(XTYP_REQUEST)[0].conv, serverSide);
}

TEST_F(Connect, NoServerMeansNoConversation) {
  Peer refusing, other, client;
  refusing.Serve("Svc");
  other.Serve("Other");
  refusing.reply[XTYP_CONNECT] = [](const Event&) { return nullptr; };
  EXPECT_EQ(client.Connect("Svc", "T"), nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  // With name filtering a server hears only of its own services.
  EXPECT_TRUE(other.Of(XTYP_CONNECT).empty());
  EXPECT_TRUE(refusing.Of(XTYP_CONNECT_CONFIRM).empty());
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
    if (c.registers) server.Serve("Svc");
    Peer& client = c.self ? server : other;
    const HCONV conv = client.Connect("Svc", "T");
    EXPECT_EQ(conv != nullptr, c.asked) << c.flags;
    EXPECT_EQ(server.Of(XTYP_CONNECT).size(), c.asked ? 1u : 0u) << c.flags;
    EXPECT_EQ(server.Of(XTYP_CONNECT_CONFIRM).size(), c.confirmed ? 1u : 0u) << c.flags;
    if (c.asked) {
      EXPECT_EQ(server.Of(XTYP_CONNECT)[0].data2, ULONG_PTR(c.self));
    }
  }
}

TEST_F(Connect, FilterOffHearsEveryServiceAndClientOnlyNone) {
  Peer open, clientOnly(APPCMD_CLIENTONLY), client;
  ASSERT_NE(DdeNameService(open.id, nullptr, nullptr, DNS_FILTEROFF), nullptr);
  EXPECT_EQ(DdeNameService(clientOnly.id, nullptr, nullptr, DNS_FILTEROFF), nullptr);
  EXPECT_EQ(DdeGetLastError(clientOnly.id), UINT{DMLERR_DLL_USAGE});
  EXPECT_NE(client.Connect("Anything", "T"), nullptr);
  EXPECT_EQ(open.Of(XTYP_CONNECT).size(), 1u);
  EXPECT_TRUE(clientOnly.events.empty());
}

TEST_F(Connect, ListHoldsOneConversationPerAcceptingServer) {
  Peer s1, s2, s3, client;
  for (Peer* s : {&s1, &s2, &s3}) s->Serve("Svc");
  s2.reply[XTYP_CONNECT] = [](const Event&) { return nullptr; };
  const HCONVLIST list =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  const std::vector<HCONV> convs = Walk(list);
  ASSERT_EQ(convs.size(), 2u);
  EXPECT_NE(convs[0], convs[1]);
  EXPECT_EQ(s1.Of(XTYP_CONNECT_CONFIRM).size(), 1u);
  EXPECT_TRUE(s2.Of(XTYP_CONNECT_CONFIRM).empty());
  EXPECT_EQ(s3.Of(XTYP_CONNECT_CONFIRM).size(), 1u);
  EXPECT_EQ(DdeQueryNextServer(list, convs[1]), nullptr);

  // Connecting again with the list adds no duplicate and drops the dead.
  DdeDisconnect(s1.Of(XTYP_CONNECT_CONFIRM)[0].conv);
  s2.reply[XTYP_CONNECT] = [](const Event&) { return FlagReply(TRUE); };
  const HCONVLIST again =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), list, nullptr);
  EXPECT_EQ(again, list);
  const std::vector<HCONV> now = Walk(list);
  ASSERT_EQ(now.size(), 3u);  // s3's old one, then s1 and s2 anew
  EXPECT_EQ(now[0], convs[1]);
  EXPECT_EQ(s3.Of(XTYP_CONNECT).size(), 1u);

  ASSERT_TRUE(DdeDisconnectList(list));
  EXPECT_EQ(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_FALSE(DdeDisconnectList(list));
  ddeml_pump();
  for (Peer* s : {&s1, &s2, &s3}) EXPECT_EQ(s->Of(XTYP_DISCONNECT).size(), 1u);
}

TEST_F(Connect, ListWithNoServerFails) {
  Peer client;
  EXPECT_EQ(DdeConnectList(client.id, client.Hsz("None"), client.Hsz("T"), nullptr, nullptr),
            nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(DdeQueryNextServer(nullptr, nullptr), nullptr);
}

TEST_F(Connect, WildConnectTakesTheServersPairs) {
  Peer server, client;
  server.Serve("Svc");
  const HSZ svc = server.Hsz("Svc"), t1 = server.Hsz("One"), t2 = server.Hsz("Two");
  server.reply[XTYP_WILDCONNECT] = [&](const Event&) {
    HSZPAIR pairs[3] = {{svc, t1}, {svc, t2}, {nullptr, nullptr}};
    return DdeCreateDataHandle(server.id, reinterpret_cast<LPBYTE>(pairs), sizeof pairs, 0, nullptr,
                               CF_TEXT, 0);
  };
  const HCONVLIST list = DdeConnectList(client.id, svc, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Walk(list).size(), 2u);
  ASSERT_EQ(server.Of(XTYP_WILDCONNECT).size(), 1u);
  EXPECT_EQ(server.Of(XTYP_WILDCONNECT)[0].hsz1, nullptr);
  EXPECT_EQ(server.Of(XTYP_WILDCONNECT)[0].hsz2, svc);
  const auto confirms = server.Of(XTYP_CONNECT_CONFIRM);
  ASSERT_EQ(confirms.size(), 2u);
  EXPECT_EQ(confirms[0].hsz1, t1);
  EXPECT_EQ(confirms[1].hsz1, t2);
  EXPECT_TRUE(server.Of(XTYP_CONNECT).empty());

  // DdeConnect with a zero topic keeps the first pair only: the second is
  // confirmed and ended at once.
  const HCONV one = DdeConnect(client.id, nullptr, nullptr, nullptr);
  EXPECT_NE(one, nullptr);
  const auto all = server.Of(XTYP_CONNECT_CONFIRM);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2].hsz1, t1);
  EXPECT_EQ(all[3].hsz1, t2);
  ASSERT_EQ(server.Of(XTYP_DISCONNECT).size(), 1u);
  EXPECT_EQ(server.Of(XTYP_DISCONNECT)[0].conv, all[3].conv);
  EXPECT_EQ(Walk(list).size(), 2u);
}

TEST_F(Connect, ServerThatEndsTheClientWhileAskedLeavesNothingBehind) {
  Peer server;
  auto client = std::make_unique<Peer>();
  server.Serve("Svc");
  server.reply[XTYP_CONNECT] = [&](const Event&) {
    DdeUninitialize(client->id);
    return FlagReply(TRUE);
  };
  EXPECT_EQ(client->Connect("Svc", "T"), nullptr);
  EXPECT_TRUE(server.Of(XTYP_CONNECT_CONFIRM).empty());
  client.reset();
  EXPECT_EQ(ddeml_pump(), 0);
}

// A server that ends the conversation from inside its own confirmation: the
// connect made none, and says so; a list keeps none either.
TEST_F(Connect, ServerThatEndsTheConversationInItsConfirmLeavesNone) {
  Peer server, client;
  server.Serve("Svc");
  server.reply[XTYP_CONNECT_CONFIRM] = [](const Event& e) {
    DdeDisconnect(e.conv);
    return nullptr;
  };
  EXPECT_EQ(client.Connect("Svc", "T"), nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(client.Of(XTYP_DISCONNECT).size(), 1u) << "the client side heard the end";

  const HCONVLIST list =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
  EXPECT_TRUE(Walk(list).empty());
  DdeDisconnectList(list);
}

// The same server registered first, and a second server that accepts: the
// conversation ended in the confirmation does not count as the one kept, so
// the second server's is the connect's, and it is not ended.
TEST_F(Connect, ConversationEndedInItsConfirmLeavesTheNextServerTheConnect) {
  Peer first, second, client;
  first.Serve("Svc");
  second.Serve("Svc");
  first.reply[XTYP_CONNECT_CONFIRM] = [](const Event& e) {
    DdeDisconnect(e.conv);
    return nullptr;
  };
  const HCONV conv = client.Connect("Svc", "T");
  ASSERT_NE(conv, nullptr);
  EXPECT_TRUE(second.Of(XTYP_DISCONNECT).empty());
  DdeClientTransaction(nullptr, 0, conv, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr);
  EXPECT_EQ(second.Of(XTYP_REQUEST).size(), 1u);
}

// A callback that answers nothing and counts the connects it is asked.
int g_quietConnects = 0;
HDDEDATA CALLBACK Quiet(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_CONNECT || type == XTYP_WILDCONNECT) ++g_quietConnects;
  return nullptr;
}

// DdeConnect asks every server of the service, in the order they
// registered it (here the reverse of their creation), and keeps the first
// that accepts; each later one that accepts is confirmed and at once told
// of the end.
TEST_F(Connect, DdeConnectAsksEveryServerInRegistrationOrderAndKeepsTheFirst) {
  struct Case {
    const char* accepts;  // per server, in registration order
    int kept;             // which one keeps the conversation, -1 none
  } cases[] = {{"YYY", 0}, {"NYY", 1}, {"NNY", 2}, {"YNY", 0}, {"NNN", -1}};
  for (const Case& k : cases) {
    ddeml_reset();
    std::vector<std::string> log;  // outlives the peers, whose ends it hears
    Peer p0, p1, p2, client;
    Peer* byRegistration[3] = {&p2, &p0, &p1};
    for (int i = 0; i < 3; ++i) {
      Peer* s = byRegistration[i];
      s->Serve("Svc");
      const bool accept = k.accepts[i] == 'Y';
      const std::string tag = std::to_string(i);
      s->reply[XTYP_CONNECT] = [&log, tag, accept](const Event&) {
        log.push_back(tag + " connect");
        return BoolReply(accept);
      };
      s->reply[XTYP_CONNECT_CONFIRM] = [&log, tag](const Event&) {
        log.push_back(tag + " confirm");
        return nullptr;
      };
      s->reply[XTYP_DISCONNECT] = [&log, tag](const Event&) {
        log.push_back(tag + " disconnect");
        return nullptr;
      };
    }
    const HCONV conv = client.Connect("Svc", "T");
    std::vector<std::string> want;
    for (int i = 0; i < 3; ++i) {
      const std::string tag = std::to_string(i);
      want.push_back(tag + " connect");
      if (k.accepts[i] == 'Y') want.push_back(tag + " confirm");
      if (k.accepts[i] == 'Y' && i != k.kept) want.push_back(tag + " disconnect");
    }
    EXPECT_EQ(log, want) << k.accepts;
    EXPECT_TRUE(client.Of(XTYP_DISCONNECT).empty());
    if (k.kept < 0) {
      EXPECT_EQ(conv, nullptr);
      EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
      continue;
    }
    ASSERT_NE(conv, nullptr) << k.accepts;
    // The conversation kept is the first acceptor's, and it is still open.
    Peer& keeper = *byRegistration[k.kept];
    DdeClientTransaction(nullptr, 0, conv, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr);
    ASSERT_EQ(keeper.Of(XTYP_REQUEST).size(), 1u) << k.accepts;
    EXPECT_EQ(keeper.Of(XTYP_REQUEST)[0].conv, keeper.Of(XTYP_CONNECT_CONFIRM).at(0).conv);
  }
}

// A later server's callback that ends the first conversation leaves the
// connect without one.
TEST_F(Connect, FirstConversationEndedByALaterServerIsNotReturned) {
  Peer first, second, client;
  first.Serve("Svc");
  second.Serve("Svc");
  second.reply[XTYP_CONNECT] = [&](const Event&) {
    DdeDisconnect(first.Of(XTYP_CONNECT_CONFIRM).at(0).conv);
    return FlagReply(TRUE);
  };
  EXPECT_EQ(client.Connect("Svc", "T"), nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(client.Of(XTYP_DISCONNECT).size(), 1u);
  EXPECT_EQ(second.Of(XTYP_DISCONNECT).size(), 1u);
}

// The instance-specific name of XTYP_REGISTER is a handle of its own; a
// connect with it reaches that instance only, asked with the plain name.
TEST_F(Connect, InstanceSpecificNameReachesOnlyThatInstance) {
  Peer s0, s1, client;
  Peer* servers[2] = {&s0, &s1};
  s0.Serve("Svc");
  s1.Serve("Svc");
  ddeml_pump();
  const auto regs = client.Of(XTYP_REGISTER);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_NE(regs[0].hsz2, regs[0].hsz1);
  EXPECT_NE(regs[0].hsz2, regs[1].hsz2);
  EXPECT_EQ(regs[0].hsz1, regs[1].hsz1);
  for (int target = 0; target < 2; ++target) {
    const size_t before[2] = {s0.Of(XTYP_CONNECT).size(), s1.Of(XTYP_CONNECT).size()};
    const HCONV conv = DdeConnect(client.id, regs[target].hsz2, client.Hsz("T"), nullptr);
    ASSERT_NE(conv, nullptr) << target;
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(servers[i]->Of(XTYP_CONNECT).size(), before[i] + (i == target ? 1 : 0)) << target;
    const Peer& reached = *servers[target];
    EXPECT_EQ(reached.Of(XTYP_CONNECT).back().hsz2, regs[target].hsz1);
    EXPECT_EQ(reached.Of(XTYP_CONNECT_CONFIRM).back().hsz2, regs[target].hsz1);
  }
  // The plain name still asks both.
  EXPECT_NE(client.Connect("Svc", "T"), nullptr);
  EXPECT_EQ(s0.Of(XTYP_CONNECT).size(), 2u);
  EXPECT_EQ(s1.Of(XTYP_CONNECT).size(), 2u);
}

// A monitor watches only: it cannot connect, serve or transact, and no
// connect asks it.
TEST_F(Connect, MonitorCannotConnectServeOrTransact) {
  Peer server, monitor(APPCLASS_MONITOR), client;
  ASSERT_NE(monitor.id, 0u);
  server.Serve("Svc");
  server.reply[XTYP_REQUEST] = [&server](const Event&) { return server.Text("x"); };
  const HSZ svc = monitor.Hsz("Svc"), topic = monitor.Hsz("T");
  struct Case {
    const char* call;
    std::function<bool()> succeeded;
  } cases[] = {
      {"DdeConnect", [&] { return DdeConnect(monitor.id, svc, topic, nullptr) != nullptr; }},
      {"DdeConnectList",
       [&] { return DdeConnectList(monitor.id, svc, topic, nullptr, nullptr) != nullptr; }},
      {"DdeNameService register",
       [&] { return DdeNameService(monitor.id, svc, nullptr, DNS_REGISTER) != nullptr; }},
      {"DdeNameService filter off",
       [&] { return DdeNameService(monitor.id, nullptr, nullptr, DNS_FILTEROFF) != nullptr; }},
      {"DdePostAdvise", [&] { return DdePostAdvise(monitor.id, topic, nullptr) != FALSE; }},
      {"DdeEnableCallback",
       [&] { return DdeEnableCallback(monitor.id, nullptr, EC_ENABLEALL) != FALSE; }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.succeeded()) << c.call;
    EXPECT_EQ(DdeGetLastError(monitor.id), UINT{DMLERR_DLL_USAGE}) << c.call;
  }
  EXPECT_TRUE(server.Of(XTYP_CONNECT).empty());

  // An instance re-initialised as a monitor can no longer transact on the
  // conversation it had, and is no longer asked to connect.
  Peer open;
  ASSERT_NE(DdeNameService(open.id, nullptr, nullptr, DNS_FILTEROFF), nullptr);
  const HCONV conv = client.Connect("Svc", "T");
  ASSERT_NE(conv, nullptr);
  DWORD id = client.id;
  DWORD openId = open.id;
  ASSERT_EQ(DdeInitializeA(&id, Quiet, APPCLASS_MONITOR, 0), UINT{DMLERR_NO_ERROR});
  ASSERT_EQ(DdeInitializeA(&openId, Quiet, APPCLASS_MONITOR, 0), UINT{DMLERR_NO_ERROR});
  EXPECT_EQ(
      DdeClientTransaction(nullptr, 0, conv, client.Hsz("I"), CF_TEXT, XTYP_REQUEST, 10, nullptr),
      nullptr);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_DLL_USAGE});
  EXPECT_TRUE(server.Of(XTYP_REQUEST).empty());
  g_quietConnects = 0;
  Peer other;
  EXPECT_EQ(other.Connect("Anything", "T"), nullptr);
  EXPECT_EQ(g_quietConnects, 0);
}

// A name handle that no instance holds (made, then given back by its only
// holder) cannot name a service or topic: the connect is refused before any
// server is asked.
TEST_F(Connect, AHandleNoInstanceHoldsIsRefusedWithoutAskingAServer) {
  Peer server, client;
  server.Serve("Svc");
  const HSZ gone = client.Hsz("Gone");
  ASSERT_TRUE(DdeFreeStringHandle(client.id, gone));
  ASSERT_EQ(DdeQueryStringA(client.id, gone, nullptr, 0, CP_WINANSI), 0u);
  struct Case {
    const char* what;
    HSZ service;
    HSZ topic;
  } cases[] = {{"topic", client.Hsz("Svc"), gone}, {"service", gone, client.Hsz("Topic")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DdeConnect(client.id, c.service, c.topic, nullptr), nullptr);
    EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_INVALIDPARAMETER});
  }
  EXPECT_TRUE(server.Of(XTYP_CONNECT).empty());
  EXPECT_TRUE(server.Of(XTYP_WILDCONNECT).empty());
}

TEST_F(Connect, EndingAListAlreadyEndedIsRefused) {
  Peer server, client;
  server.Serve("Svc");
  const HCONVLIST list =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(DdeDisconnectList(list));
  DdeGetLastError(client.id);
  EXPECT_FALSE(DdeDisconnectList(list));
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_INVALIDPARAMETER});
}

}  // namespace
}  // namespace ruzid::ddeml::test
