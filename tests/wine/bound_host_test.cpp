// The bridge in a host that binds its routines with ruzid_bind_host (this
// program exports none), and "clnt" against the system's DDEML here, whose
// DdeConnectList, DdeQueryNextServer and DdeDisconnectList are stubs: client
// conversations are verified on the native build's engine and need a full
// DDEML on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"
#include "tests/wine/wine_form.h"

namespace ruzid::wine {
namespace {

constexpr char kService[] = "RZBOUND";
constexpr char kTopic[] = "Orders";

struct Registration {
  uint8_t code;
  uint32_t value;
  RuzidHostEntry entry;
};

// What the bound routines saw.
struct HostLog {
  std::vector<std::vector<uint8_t>> osBlocks;  // as passed in
  std::vector<Registration> registrations;
  std::vector<uint16_t> requests;  // Tessel2 request numbers
};
HostLog g_host;

int32_t RUZID_CDECL OsInfo(uint8_t* block) {
  g_host.osBlocks.emplace_back(block, block + 13);
  block[2] = 131;
  return 0;
}

int32_t RUZID_CDECL RegisterCd(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry) {
  g_host.registrations.push_back({*code, *value, entry});
  return 0;
}

int32_t RUZID_CDECL Tessel2(HostCallBlock* block, void*, void*, void*) {
  g_host.requests.push_back(block->hostFunction);
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget + 0x100;
  return 0;
}

// The address of a host entry of ruzid.dll, as the bridge hands it to the host.
RuzidHostEntry DllEntry(const char* name) {
  return reinterpret_cast<RuzidHostEntry>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ruzid.dll"), name)));
}

struct Form : WineForm {
  Form() : WineForm(0x5150, "BOUNDFORM") {}
  void Open(const char* code, const char* service, const char* topic, uint16_t mode) {
    Names(service, topic);
    request.mode = mode;
    request.handle = 0;
    request.count = static_cast<uint32_t>(items.size());
    Call(code);
  }
};

class BoundHost : public ::testing::Test {
 protected:
  // The first call of RUZID in this process, made once with the routines
  // bound; the cases look at what it did.
  static void SetUpTestSuite() {
    const RuzidHostRoutines routines = {&OsInfo, &RegisterCd, &Tessel2};
    ruzid_bind_host(&routines);
    Form form;
    form.Call("zzzz");
    g_firstReturnCode = form.request.returnCode;
  }

  static uint16_t g_firstReturnCode;
};

uint16_t BoundHost::g_firstReturnCode = 0;

TEST_F(BoundHost, FirstCallAsksTheBoundRoutinesForThePlatform) {
  EXPECT_EQ(g_firstReturnCode, RUZID_UNKNOWN_FUNCTION) << "the platform check passed";
  ASSERT_EQ(g_host.osBlocks.size(), 1u);
  EXPECT_EQ(g_host.osBlocks[0][0], 0);  // 13, big-endian
  EXPECT_EQ(g_host.osBlocks[0][1], 13);
}

TEST_F(BoundHost, FirstCallRegistersTheTermEntryWithTheBoundRoutine) {
  const auto term = DllEntry("RUZID0TERM");
  ASSERT_NE(term, nullptr);
  ASSERT_FALSE(g_host.registrations.empty());
  EXPECT_EQ(g_host.registrations[0].code, 2);
  EXPECT_EQ(g_host.registrations[0].value, 0u);
  EXPECT_EQ(g_host.registrations[0].entry, term);
}

TEST_F(BoundHost, ServerItemsGoToTheBoundTessel2) {
  Form form;
  form.Entries({{"Qty", 31}, {"Price", 32}});
  g_host.requests.clear();
  form.Open("srvr", kService, kTopic, 3);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_EQ(form.request.count, 2u);
  EXPECT_EQ(g_host.requests, (std::vector<uint16_t>{21, 21}));
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
}

// "clnt" to a server form of this very process. Wine's conversation lists
// hold nothing, so DDESUB connects with DdeConnect and keeps the conversation
// as a list of its own: requests, pokes and the close reach the server, and
// a service that nobody offers fails as on Windows. (Link mode 1: advise
// links are started with a wait of 0 ms, which Wine times out at once; the
// cross-process test shows that.)
TEST_F(BoundHost, ClientConversationReachesTheServerOfThisProcess) {
  Form server;
  server.Entries({{"Qty", 41}});
  server.Open("srvr", kService, kTopic, 3);
  ASSERT_EQ(server.request.returnCode, RUZID_OK);
  const uint32_t serverHandle = server.request.handle;
  server.Put("updt", "Qty", "7");
  ASSERT_EQ(server.request.returnCode, RUZID_OK);

  g_host.requests.clear();
  Form client;
  client.Entries({{"Qty", 51}, {"Other", 52}});
  client.Open("clnt", kService, kTopic, 1);
  ASSERT_EQ(client.request.returnCode, RUZID_OK);
  EXPECT_EQ(client.request.handle, 1025u);
  EXPECT_EQ(client.request.count, 2u);
  EXPECT_EQ(g_host.requests, (std::vector<uint16_t>{21, 21}));
  const uint32_t clientHandle = client.request.handle;

  // "rqst" of an item the server has: its value.
  client.Entries({{"Qty", 16}});
  client.buffers = {std::string(16, '#')};
  client.Call("rqst");
  EXPECT_EQ(client.request.returnCode, RUZID_OK);
  EXPECT_EQ(client.items[0].itemValue, 1u);
  EXPECT_EQ(client.buffers[0].substr(0, 1), "7");
  ddeml_pump();

  // "poke": the server's form hears of it (event 5).
  client.request.handle = clientHandle;
  client.Entries({{"Qty", 2}});
  client.buffers = {"77"};
  g_host.requests.clear();
  client.Call("poke");
  EXPECT_EQ(client.request.returnCode, RUZID_OK);
  ddeml_pump();
  EXPECT_NE(std::find(g_host.requests.begin(), g_host.requests.end(), 1008), g_host.requests.end())
      << "the poke reached the server's form";

  // A service nobody offers: no conversation, and no handle.
  Form absent;
  absent.Entries({{"Qty", 61}});
  absent.Open("clnt", "RZNOBODY", kTopic, 1);
  EXPECT_EQ(absent.request.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_CONVERSATION});
  EXPECT_EQ(absent.request.handle, 0u);

  // The handle closes like any other and is then gone.
  client.request.handle = clientHandle;
  client.Call("disc");
  EXPECT_EQ(client.request.returnCode, RUZID_OK);
  client.Call("disc");
  EXPECT_EQ(client.request.returnCode, RUZID_BAD_HANDLE);

  server.request.handle = serverHandle;
  server.Call("disc");
  EXPECT_EQ(server.request.returnCode, RUZID_OK);
}

}  // namespace
}  // namespace ruzid::wine
