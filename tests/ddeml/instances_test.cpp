// Instances, re-initialisation, errors and the service-name broadcasts.
#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Instances = Engine;

HDDEDATA CALLBACK Quiet(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

TEST_F(Instances, InitializeRefusesBadArguments) {
  struct Case {
    bool withId;
    PFNCALLBACK callback;
    DWORD flags;
    DWORD reserved;
  } cases[] = {{false, Quiet, 0, 0},
               {true, nullptr, 0, 0},
               {true, Quiet, 0, 1},
               {true, Quiet, 0x00800000u, 0}};
  for (const Case& c : cases) {
    DWORD id = 0;
    EXPECT_EQ(DdeInitializeA(c.withId ? &id : nullptr, c.callback, c.flags, c.reserved),
              UINT{DMLERR_INVALIDPARAMETER});
    EXPECT_EQ(id, 0u);
  }
}

TEST_F(Instances, DistinctNonZeroIdentifiersThatStayRefusedOnceEnded) {
  DWORD a = 0, b = 0;
  ASSERT_EQ(DdeInitializeA(&a, Quiet, 0, 0), UINT{DMLERR_NO_ERROR});
  ASSERT_EQ(DdeInitializeA(&b, Quiet, 0, 0), UINT{DMLERR_NO_ERROR});
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(DdeUninitialize(a));
  EXPECT_FALSE(DdeUninitialize(a));
  EXPECT_EQ(DdeGetLastError(a), UINT{DMLERR_DLL_NOT_INITIALIZED});
  EXPECT_EQ(DdeCreateStringHandleA(a, "x", CP_WINANSI), nullptr);
  // A new instance does not bring the old identifier back.
  DWORD c = 0;
  ASSERT_EQ(DdeInitializeA(&c, Quiet, 0, 0), UINT{DMLERR_NO_ERROR});
  EXPECT_NE(c, a);
  EXPECT_TRUE(DdeUninitialize(b));
  EXPECT_TRUE(DdeUninitialize(c));
}

TEST_F(Instances, ReinitializeChangesCallbackAndFlags) {
  Peer server, client(APPCMD_CLIENTONLY);
  DWORD id = client.id;
  // As a client-only instance it may not serve; re-initialised it may.
  EXPECT_EQ(DdeNameService(id, client.Hsz("Svc"), nullptr, DNS_REGISTER), nullptr);
  EXPECT_EQ(DdeGetLastError(id), UINT{DMLERR_DLL_USAGE});
  EXPECT_EQ(DdeInitializeA(&id, Quiet, 0, 0), UINT{DMLERR_NO_ERROR});
  EXPECT_EQ(id, client.id);
  EXPECT_NE(DdeNameService(id, client.Hsz("Svc"), nullptr, DNS_REGISTER), nullptr);
  // The new callback answers now: the quiet one refuses every connect.
  EXPECT_EQ(server.Connect("Svc", "T"), nullptr);
  EXPECT_TRUE(client.events.empty());

  DWORD unknown = 0x12345u;
  EXPECT_EQ(DdeInitializeA(&unknown, Quiet, 0, 0), UINT{DMLERR_INVALIDPARAMETER});
}

TEST_F(Instances, LastErrorIsReturnedOnceThenCleared) {
  Peer a;
  EXPECT_EQ(DdeConnect(a.id, a.Hsz("Nobody"), a.Hsz("T"), nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_NO_CONV_ESTABLISHED});
  EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_NO_ERROR});
}

TEST_F(Instances, NameServiceRefusesBadCommands) {
  Peer a;
  const HSZ svc = a.Hsz("Svc");
  struct Case {
    HSZ name;
    UINT command;
  } cases[] = {{svc, 0},
               {svc, DNS_REGISTER | DNS_UNREGISTER},
               {svc, DNS_FILTERON | DNS_FILTEROFF},
               {nullptr, DNS_REGISTER},
               {reinterpret_cast<HSZ>(0x777), DNS_REGISTER},
               {svc, DNS_UNREGISTER},  // never registered
               {svc, 0x100}};
  for (const Case& c : cases) {
    EXPECT_EQ(DdeNameService(a.id, c.name, nullptr, c.command), nullptr) << c.command;
    EXPECT_EQ(DdeGetLastError(a.id), UINT{DMLERR_INVALIDPARAMETER});
  }
  EXPECT_EQ(DdeNameService(0, svc, nullptr, DNS_REGISTER), nullptr);
}

TEST_F(Instances, RegisteringPostsToTheOthersThatDoNotSkip) {
  Peer server, listener, skipper(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS);
  const HSZ svc = server.Hsz("Quotes");
  ASSERT_NE(DdeNameService(server.id, svc, nullptr, DNS_REGISTER), nullptr);
  // Posted, not sent.
  EXPECT_TRUE(listener.events.empty());
  EXPECT_EQ(ddeml_pump(), 1);
  ASSERT_EQ(listener.Of(XTYP_REGISTER).size(), 1u);
  const Event reg = listener.Of(XTYP_REGISTER)[0];
  EXPECT_EQ(reg.hsz1, svc);
  // hsz2 is the instance-specific name: the service and something more.
  const std::string specific = NameOf(listener.id, reg.hsz2);
  EXPECT_EQ(specific.rfind("Quotes", 0), 0u);
  EXPECT_GT(specific.size(), 6u);
  EXPECT_TRUE(server.events.empty());
  EXPECT_TRUE(skipper.events.empty());

  ASSERT_NE(DdeNameService(server.id, nullptr, nullptr, DNS_UNREGISTER), nullptr);
  EXPECT_EQ(ddeml_pump(), 1);
  ASSERT_EQ(listener.Of(XTYP_UNREGISTER).size(), 1u);
  EXPECT_EQ(listener.Of(XTYP_UNREGISTER)[0].hsz1, svc);
  EXPECT_EQ(listener.Of(XTYP_UNREGISTER)[0].hsz2, reg.hsz2);
  EXPECT_TRUE(skipper.events.empty());
}

TEST_F(Instances, EndingAnInstanceDropsOnlyTheNoticesWaitingForIt) {
  Peer server, leaving, staying;
  server.Serve("Notices");
  ASSERT_NE(DdeNameService(server.id, nullptr, nullptr, DNS_UNREGISTER), nullptr);
  // REGISTER and UNREGISTER wait for each listener, in turn.
  leaving.End();
  EXPECT_EQ(ddeml_pump(), 2);
  ASSERT_EQ(staying.events.size(), 2u);
  EXPECT_EQ(staying.events[0].type, UINT{XTYP_REGISTER});
  EXPECT_EQ(staying.events[1].type, UINT{XTYP_UNREGISTER});
  // The dropped notices gave their names back: only the server holds one.
  const HSZ service = staying.events[0].hsz1;
  EXPECT_EQ(DdeQueryStringA(staying.id, staying.events[0].hsz2, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(NameOf(server.id, service), "Notices");
  server.End();
  EXPECT_EQ(DdeQueryStringA(staying.id, service, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(ddeml_pump(), 0);
}

TEST_F(Instances, EndingAnInstanceGivesBackTheNamesOfItsWaitingNotices) {
  Peer server, leaving, observer(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS);
  const HSZ service = server.Hsz("Gone");
  server.Serve("Gone");
  server.End();
  // Only the two notices waiting for `leaving` still hold the name.
  EXPECT_EQ(NameOf(observer.id, service), "Gone");
  leaving.End();
  EXPECT_EQ(DdeQueryStringA(observer.id, service, nullptr, 0, CP_WINANSI), 0u);
  EXPECT_EQ(ddeml_pump(), 0);
}

TEST_F(Instances, NamesInPostedNoticesOutliveTheirOwners) {
  Peer server, listener;
  server.Serve("Fleeting");
  server.End();  // REGISTER and then UNREGISTER are waiting; the name's uses are gone
  EXPECT_EQ(ddeml_pump(), 2);
  ASSERT_EQ(listener.events.size(), 2u);
  EXPECT_EQ(listener.events[0].type, UINT{XTYP_REGISTER});
  EXPECT_EQ(listener.events[1].type, UINT{XTYP_UNREGISTER});
  EXPECT_EQ(listener.events[0].hsz1, listener.events[1].hsz1);
  // After delivery no one holds the name any more.
  EXPECT_EQ(DdeQueryStringA(listener.id, listener.events[0].hsz1, nullptr, 0, CP_WINANSI), 0u);
}

}  // namespace
}  // namespace ruzid::ddeml::test
