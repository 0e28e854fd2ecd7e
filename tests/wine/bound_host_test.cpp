// The bridge in a host that binds its routines with ruzid_bind_host (this
// program exports none), and "clnt" against the system's DDEML here, whose
// DdeConnectList, DdeQueryNextServer and DdeDisconnectList are stubs: client
// conversations are verified on the native build's engine and need a full
// DDEML on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/host.h"
#include "tests/support/dde_names.h"
#include "tests/support/dde_peer.h"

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

using ruzid::test::SetField;

struct Form {
  HostContext host{};
  BridgeRequest request{};
  std::vector<ItemEntry> items;
  std::vector<std::string*> buffers;

  Form() {
    host.hostHandle = 0x5150;
    std::memcpy(host.ownerId, "BOUNDFORM", 9);
  }
  void Items(const std::vector<std::pair<const char*, uint32_t>>& list) {
    items.assign(list.size(), ItemEntry{});
    for (size_t i = 0; i < list.size(); ++i) {
      SetField(items[i].itemName, list[i].first);
      items[i].itemValue = list[i].second;
    }
  }
  // The item table and buffers of a data operation; count follows them.
  void Entries(const std::vector<std::pair<const char*, uint32_t>>& list,
               const std::vector<std::string*>& data) {
    Items(list);
    buffers = data;
    request.count = static_cast<uint32_t>(list.size());
  }
  // Calls RUZID with `code` on the request as it stands.
  void Call(const char* code) {
    std::memcpy(request.functionCode, code, 4);
    void* b[6] = {};
    for (size_t i = 0; i < buffers.size() && i < 6; ++i) b[i] = buffers[i]->data();
    RUZID(&host, &request, items.empty() ? nullptr : items.data(), b[0], b[1], b[2], b[3], b[4],
          b[5]);
  }
  void Open(const char* code, const char* service, const char* topic, uint16_t mode) {
    SetField(request.serviceName, service);
    SetField(request.topicName, topic);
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
    firstReturnCode_ = form.request.returnCode;
  }

  static uint16_t firstReturnCode_;
};

uint16_t BoundHost::firstReturnCode_ = 0;

TEST_F(BoundHost, FirstCallAsksTheBoundRoutinesForThePlatform) {
  EXPECT_EQ(firstReturnCode_, RUZID_UNKNOWN_FUNCTION) << "the platform check passed";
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
  form.Items({{"Qty", 31}, {"Price", 32}});
  g_host.requests.clear();
  form.Open("srvr", kService, kTopic, 3);
  EXPECT_EQ(form.request.returnCode, 0);
  EXPECT_EQ(form.request.count, 2u);
  EXPECT_EQ(g_host.requests, (std::vector<uint16_t>{21, 21}));
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, 0);
}

// "clnt" connects through the conversation list, and the stubs hand back a
// list that holds no conversation: "clnt" reports success and registers its
// items with the host, but nothing stands behind the handle. Requests come
// back empty, pokes reach no server and no advise link is made, although a
// server of that service and topic in this very process answers a plain
// DdeConnect. (On a full DDEML the same "clnt" connects to that server.)
TEST_F(BoundHost, ClientConversationOverTheStubbedListReachesNoServer) {
  Form server;
  server.Items({{"Qty", 41}});
  server.Open("srvr", kService, kTopic, 3);
  ASSERT_EQ(server.request.returnCode, 0);
  const uint32_t serverHandle = server.request.handle;

  {
    ruzid::test::DdePeer peer;
    ASSERT_TRUE(peer.Start(APPCMD_CLIENTONLY));
    HCONV direct = peer.Connect(kService, kTopic);
    EXPECT_NE(direct, nullptr) << "the service answers a plain connect";
    if (direct != nullptr) peer.Disconnect(direct);
  }

  g_host.requests.clear();
  Form client;
  client.Items({{"Qty", 51}, {"Other", 52}});
  client.Open("clnt", kService, kTopic, 0);
  EXPECT_EQ(client.request.returnCode, 0);
  EXPECT_EQ(client.request.handle, 1025u);
  EXPECT_EQ(client.request.count, 2u);
  EXPECT_EQ(g_host.requests, (std::vector<uint16_t>{21, 21}));
  const uint32_t clientHandle = client.request.handle;

  // "rqst" of an item the server has: nothing delivered, buffer untouched.
  std::string buffer(16, '#');
  client.Entries({{"Qty", 16}}, {&buffer});
  client.Call("rqst");
  EXPECT_EQ(client.request.returnCode, 0);
  EXPECT_EQ(client.items[0].itemValue, 0u);
  EXPECT_EQ(buffer, std::string(16, '#'));

  // "poke": reported as sent, but the server hears of nothing.
  std::string value = "77";
  client.Entries({{"Qty", 2}}, {&value});
  g_host.requests.clear();
  client.Call("poke");
  EXPECT_EQ(client.request.returnCode, 0);
  ddeml_pump();
  EXPECT_TRUE(g_host.requests.empty()) << "no poke event reached the server's form";

  // A new server value goes out to no advise link.
  value = "5";
  server.request.handle = serverHandle;
  server.Entries({{"Qty", 1}}, {&value});
  server.Call("updt");
  EXPECT_EQ(server.request.returnCode, 0);
  ddeml_pump();
  buffer.assign(16, '#');
  client.request.handle = clientHandle;
  client.Entries({{"Qty", 16}}, {&buffer});
  client.Call("recv");
  EXPECT_EQ(client.items[0].itemValue, 0u);
  EXPECT_EQ(buffer, std::string(16, '#'));

  // The handle closes like any other and is then gone.
  client.request.handle = clientHandle;
  client.Call("disc");
  EXPECT_EQ(client.request.returnCode, 0);
  client.Call("disc");
  EXPECT_EQ(client.request.returnCode, RUZID_BAD_HANDLE);

  server.request.handle = serverHandle;
  server.Call("disc");
  EXPECT_EQ(server.request.returnCode, 0);
}

}  // namespace
}  // namespace ruzid::wine
