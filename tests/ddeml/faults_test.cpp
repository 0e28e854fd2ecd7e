// Fault injection and call counts.
#include <functional>
#include <string>

#include "tests/ddeml/fixture.h"

namespace ruzid::ddeml::test {
namespace {

using Faults = Engine;

TEST_F(Faults, EachFunctionFailsAsItReportsFailure) {
  Peer server, client;
  server.Serve("Svc");
  server.reply[XTYP_REQUEST] = [&](const Event&) { return server.Text("v"); };
  const HCONV conv = client.Connect("Svc", "T");
  const HSZ item = client.Hsz("I");
  const HDDEDATA data = client.Text("d");
  const HCONVLIST list =
      DdeConnectList(client.id, client.Hsz("Svc"), client.Hsz("T"), nullptr, nullptr);
  const UINT error = DMLERR_SYS_ERROR;
  struct Case {
    const char* name;
    std::function<bool()> failed;  // the call, true when it reported failure
  } cases[] = {
      {"DdeCreateStringHandleA",
       [&] { return DdeCreateStringHandleA(client.id, "x", CP_WINANSI) == nullptr; }},
      {"DdeConnect",
       [&] { return DdeConnect(client.id, client.Hsz("Svc"), item, nullptr) == nullptr; }},
      {"DdeConnectList",
       [&] {
         return DdeConnectList(client.id, client.Hsz("Svc"), item, nullptr, nullptr) == nullptr;
       }},
      {"DdeClientTransaction",
       [&] {
         return DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 10, nullptr) ==
                nullptr;
       }},
      {"DdeCreateDataHandle",
       [&] {
         return DdeCreateDataHandle(client.id, nullptr, 1, 0, nullptr, CF_TEXT, 0) == nullptr;
       }},
      {"DdeGetData", [&] { return DdeGetData(data, nullptr, 0, 0) == 0; }},
      {"DdeKeepStringHandle", [&] { return !DdeKeepStringHandle(client.id, item); }},
      {"DdeFreeStringHandle", [&] { return !DdeFreeStringHandle(client.id, item); }},
      {"DdeQueryStringA",
       [&] { return DdeQueryStringA(client.id, item, nullptr, 0, CP_WINANSI) == 0; }},
      {"DdeNameService",
       [&] { return DdeNameService(client.id, item, nullptr, DNS_REGISTER) == nullptr; }},
      {"DdePostAdvise", [&] { return !DdePostAdvise(client.id, nullptr, nullptr); }},
      {"DdeAccessData", [&] { return DdeAccessData(data, nullptr) == nullptr; }},
      {"DdeQueryNextServer", [&] { return DdeQueryNextServer(list, nullptr) == nullptr; }},
      {"DdeFreeDataHandle", [&] { return !DdeFreeDataHandle(data); }},
      {"DdeDisconnect", [&] { return !DdeDisconnect(conv); }},
      {"DdeUninitialize", [&] { return !DdeUninitialize(client.id); }},
  };
  ASSERT_NE(list, nullptr);
  for (const Case& c : cases) {
    const unsigned long before = ddeml_call_count(c.name);
    ddeml_fail_next(c.name, 1, error);
    EXPECT_TRUE(c.failed()) << c.name;
    EXPECT_EQ(DdeGetLastError(client.id), error) << c.name;
    // Only the next call failed, and the engine is unchanged by it.
    EXPECT_FALSE(c.failed()) << c.name;
    EXPECT_EQ(ddeml_call_count(c.name), before + 2) << c.name;
  }
}

TEST_F(Faults, InitializeFailsTheGivenTimesWithTheGivenError) {
  ddeml_fail_next("DdeInitializeA", 2, DMLERR_DLL_USAGE);
  // It captures nothing, so it converts to the plain function pointer that DdeInitializeA takes.
  auto quiet = [](UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) -> HDDEDATA {
    return nullptr;
  };
  DWORD id = 0;
  EXPECT_EQ(DdeInitializeA(&id, quiet, 0, 0), UINT{DMLERR_DLL_USAGE});
  EXPECT_EQ(DdeInitializeA(&id, quiet, 0, 0), UINT{DMLERR_DLL_USAGE});
  // A failed start must leave the identifier at 0. A non-zero value would turn the next call into
  // a re-initialisation of an existing instance.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(DdeInitializeA(&id, quiet, 0, 0), UINT{DMLERR_NO_ERROR});
  EXPECT_NE(id, 0u);
  // Two failures and one success make three calls.
  EXPECT_EQ(ddeml_call_count("DdeInitializeA"), 3u);
  // The name without its A suffix reports the same count, and an unknown name reports 0.
  EXPECT_EQ(ddeml_call_count("DdeInitialize"), 3u);
  EXPECT_EQ(ddeml_call_count("NoSuchFunction"), 0u);
}

TEST_F(Faults, ResetClearsPendingFailuresAndCounts) {
  Peer a;
  ddeml_fail_next("DdeCreateStringHandleA", 5, DMLERR_MEMORY_ERROR);
  EXPECT_EQ(a.Hsz("x"), nullptr);
  ddeml_reset();
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), 0u);
  Peer b;
  EXPECT_NE(b.Hsz("x"), nullptr);
  EXPECT_EQ(ddeml_call_count("DdeCreateStringHandleA"), 1u);
}

}  // namespace
}  // namespace ruzid::ddeml::test
