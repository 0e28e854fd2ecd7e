// Stubbed conversation lists: the engine behaving as a platform without
// them, for the tests of programs that must cope with one.
#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using StubbedLists = Engine;

HCONVLIST ListOf(const Peer& client, Peer& server) {
  return DdeConnectList(client.id, server.Hsz("Svc"), server.Hsz("Topic"), nullptr, nullptr);
}

TEST_F(StubbedLists, GiveAListOfOneThatHoldsNothingAndConnectNobody) {
  Peer server, client;
  server.Serve("Svc");
  ddeml_stub_conversation_lists(1);
  const HCONVLIST list = ListOf(client, server);
  EXPECT_EQ(list, reinterpret_cast<HCONVLIST>(1));
  EXPECT_TRUE(server.Of(XTYP_CONNECT).empty());
  EXPECT_EQ(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_EQ(DdeDisconnectList(list), TRUE);
  EXPECT_EQ(DdeGetLastError(client.id), UINT{DMLERR_NO_ERROR});
  EXPECT_EQ(ddeml_call_count("DdeConnectList"), 1u) << "calls are still counted";

  // A single conversation is made as ever, and a real list made before the
  // stubs were switched on is not walked either.
  ddeml_stub_conversation_lists(0);
  const HCONVLIST real = ListOf(client, server);
  ASSERT_NE(real, nullptr);
  ASSERT_NE(DdeQueryNextServer(real, nullptr), nullptr);
  ddeml_stub_conversation_lists(1);
  EXPECT_EQ(DdeQueryNextServer(real, nullptr), nullptr);
  EXPECT_NE(client.Connect("Svc", "Topic"), nullptr);
}

TEST_F(StubbedLists, AreOffByDefaultAndAfterAReset) {
  ddeml_stub_conversation_lists(1);
  ddeml_reset();
  Peer server, client;
  server.Serve("Svc");
  const HCONVLIST list = ListOf(client, server);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, reinterpret_cast<HCONVLIST>(1));
  EXPECT_NE(DdeQueryNextServer(list, nullptr), nullptr);
  EXPECT_EQ(server.Of(XTYP_CONNECT_CONFIRM).size(), 1u);
}

}  // namespace
}  // namespace ruzid::ddeml::test
