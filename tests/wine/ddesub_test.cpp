// DDESUB driven directly against the system's DDEML, in one process: DDESUB
// serves through its slot 1, and a second DDEML instance of this test is the
// client. The client connects with DdeConnect itself and then runs Request,
// Poke and Execute through DDESUB with the conversation handle it got.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "message_wait.h"
#include "ruzid/dde.h"
#include "ruzid/ddesub.h"

namespace ruzid::wine {
namespace {

constexpr char kService[] = "RZSUBWINE";
constexpr char kTopic[] = "Quotes";

template <size_t N>
void SetText(char (&field)[N], const char* text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text, std::strlen(text));
}

std::string TextOf(const uint8_t* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const size_t n = zero ? static_cast<const uint8_t*>(zero) - data : size;
  return std::string(reinterpret_cast<const char*>(data), n);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string QueryString(DWORD inst, HSZ hsz) {
  char text[256] = {};
  DdeQueryStringA(inst, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

// What the server side saw, kept by the event handler.
struct ServerLog {
  std::vector<uint32_t> types;
  std::vector<std::string> requestedItems;
  std::vector<std::string> pokes;     // "item=value"
  std::vector<std::string> executes;  // command text
};

ServerLog* g_log = nullptr;
DWORD g_clientInst = 0;  // for DdeQueryStringA in the handler; atoms are shared

uint32_t Call(DdeSubRequest& block, uint16_t function) {
  block.functionCode = function;
  return static_cast<uint32_t>(DDESUB(&block));
}

// The slot's event handler: answers requests from a value made of the item
// name, accepts pokes and executes, and refuses pokes to "Locked". Data
// handles are made and read through DDESUB again, from inside the callback.
int32_t RUZID_CDECL ServerHandler(uint32_t uType, uint32_t, uint32_t, uint32_t, uint32_t hsz2,
                                  uint32_t hdata, uint32_t, uint32_t, uint8_t*,
                                  uint32_t* replyHandle, int32_t* replyResult) {
  g_log->types.push_back(uType);
  const std::string item = QueryString(g_clientInst, reinterpret_cast<HSZ>(hsz2));
  auto nested = std::make_unique<DdeSubRequest>();
  nested->slotNumber = 1;
  nested->role = DDESUB_ROLE_SERVER;
  switch (uType) {
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      if (uType == XTYP_REQUEST) g_log->requestedItems.push_back(item);
      const std::string value = "value of " + item;
      std::memset(nested->data, ' ', sizeof nested->data);
      std::memcpy(nested->data, value.data(), value.size());
      ddesub_set_data_length(nested.get(), static_cast<uint32_t>(value.size()));
      nested->hszServerItem = hsz2;
      Call(*nested, DDESUB_CREATE_DATA_HANDLE);
      *replyHandle = nested->hData;
      break;
    }
    case XTYP_POKE:
    case XTYP_EXECUTE: {
      nested->hData = hdata;
      Call(*nested, DDESUB_GET_DATA);
      const std::string text = TextOf(nested->data, sizeof nested->data);
      if (uType == XTYP_EXECUTE) {
        g_log->executes.push_back(text);
        *replyResult = DDE_FACK;
      } else {
        g_log->pokes.push_back(item + "=" + text);
        *replyResult = item == "Locked" ? 0 : DDE_FACK;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

std::vector<std::string>* g_advised = nullptr;  // "item=value" seen by the client

HDDEDATA CALLBACK ClientCallback(UINT uType, UINT, HCONV, HSZ, HSZ hsz2, HDDEDATA hData,
                                 ULONG_PTR, ULONG_PTR) {
  if (uType == XTYP_ADVDATA && g_advised != nullptr && hData != nullptr) {
    uint8_t text[64] = {};
    DdeGetData(hData, text, sizeof text - 1, 0);
    g_advised->push_back(QueryString(g_clientInst, hsz2) + "=" +
                         TextOf(text, sizeof text));
    return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
  }
  return nullptr;
}

class DdesubOnSystemDdeml : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    g_advised = &advised_;
    server_ = std::make_unique<DdeSubRequest>();
    client_ = std::make_unique<DdeSubRequest>();

    // DDESUB's server slot.
    server_->role = DDESUB_ROLE_SERVER;
    SetText(server_->serverService, kService);
    SetText(server_->serverTopic, kTopic);
    server_->eventHandler = ddesub_handler_ref(&ServerHandler);
    Call(*server_, DDESUB_INITIALIZE);
    ASSERT_EQ(server_->returnCode, 0);
    ASSERT_EQ(server_->slotNumber, 1);
    ASSERT_EQ(server_->instanceCount, 1);
    ASSERT_NE(server_->hszServerService, 0u);
    ASSERT_NE(server_->hszServerTopic, 0u);
    Call(*server_, DDESUB_REGISTER_SERVICE);
    ASSERT_EQ(server_->returnCode, 0) << "ddeError " << server_->ddeError;

    // The test's own client instance.
    ASSERT_EQ(DdeInitializeA(&clientInst_, &ClientCallback, APPCMD_CLIENTONLY, 0),
              static_cast<UINT>(DMLERR_NO_ERROR));
    g_clientInst = clientInst_;
    HSZ service = DdeCreateStringHandleA(clientInst_, kService, CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(clientInst_, kTopic, CP_WINANSI);
    conv_ = DdeConnect(clientInst_, service, topic, nullptr);
    DdeFreeStringHandle(clientInst_, service);
    DdeFreeStringHandle(clientInst_, topic);
    ASSERT_NE(conv_, nullptr) << "DdeConnect: " << DdeGetLastError(clientInst_);

    client_->slotNumber = 1;
    client_->hConv = reinterpret_cast<uint32_t>(conv_);
  }

  void TearDown() override {
    if (conv_ != nullptr) DdeDisconnect(conv_);
    for (HSZ item : items_) DdeFreeStringHandle(clientInst_, item);
    if (clientInst_ != 0) DdeUninitialize(clientInst_);
    if (server_ && server_->slotNumber != 0) {
      Call(*server_, DDESUB_UNREGISTER_AND_UNINITIALIZE);
      EXPECT_EQ(server_->returnCode, 0);
      EXPECT_EQ(server_->instanceCount, 0);
    }
    g_log = nullptr;
    g_advised = nullptr;
  }

  uint32_t Item(const char* name) {
    HSZ hsz = DdeCreateStringHandleA(clientInst_, name, CP_WINANSI);
    items_.push_back(hsz);
    return reinterpret_cast<uint32_t>(hsz);
  }

  void SetData(const char* text) {
    std::memset(client_->data, ' ', sizeof client_->data);
    std::memcpy(client_->data, text, std::strlen(text));
    ddesub_set_data_length(client_.get(), static_cast<uint32_t>(std::strlen(text)));
  }

  ServerLog log_;
  std::vector<std::string> advised_;
  std::unique_ptr<DdeSubRequest> server_;
  std::unique_ptr<DdeSubRequest> client_;
  DWORD clientInst_ = 0;
  HCONV conv_ = nullptr;
  std::vector<HSZ> items_;
};

TEST_F(DdesubOnSystemDdeml, ConnectReachesTheSlotHandler) {
  // DDESUB itself accepts the connect for its slot's service; the handler
  // sees the connect and its confirmation.
  const auto& t = log_.types;
  EXPECT_NE(std::find(t.begin(), t.end(), static_cast<uint32_t>(XTYP_CONNECT)), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), static_cast<uint32_t>(XTYP_CONNECT_CONFIRM)),
            t.end());
}

TEST_F(DdesubOnSystemDdeml, RequestBringsTheServersValue) {
  client_->hszClientItem = Item("Bid");
  Call(*client_, DDESUB_REQUEST);
  EXPECT_EQ(client_->returnCode, 0);
  EXPECT_NE(client_->hData, 0u);
  EXPECT_EQ(ddesub_data_length(client_.get()), std::strlen("value of Bid"));
  const std::string data(reinterpret_cast<const char*>(client_->data), sizeof client_->data);
  EXPECT_EQ(TrimRight(data), "value of Bid");
  EXPECT_EQ(log_.requestedItems, std::vector<std::string>{"Bid"});
}

TEST_F(DdesubOnSystemDdeml, RequestsOfTwoItemsAreAnsweredSeparately) {
  for (const char* name : {"Bid", "Ask"}) {
    client_->hszClientItem = Item(name);
    client_->hData = 0;
    Call(*client_, DDESUB_REQUEST);
    const std::string data(reinterpret_cast<const char*>(client_->data), sizeof client_->data);
    EXPECT_EQ(TrimRight(data), std::string("value of ") + name);
  }
  EXPECT_EQ(log_.requestedItems, (std::vector<std::string>{"Bid", "Ask"}));
}

TEST_F(DdesubOnSystemDdeml, PokeDeliversExactlyTheGivenBytes) {
  client_->hszClientItem = Item("Bid");
  SetData("17.5");
  Call(*client_, DDESUB_POKE);
  EXPECT_EQ(client_->returnCode, 0);
  EXPECT_EQ(client_->ddeError, 0);
  EXPECT_EQ(log_.pokes, std::vector<std::string>{"Bid=17.5"});
}

TEST_F(DdesubOnSystemDdeml, ExecuteDeliversTheCommand) {
  SetData("[buy(5)]");
  Call(*client_, DDESUB_EXECUTE);
  EXPECT_EQ(client_->returnCode, 0);
  EXPECT_EQ(client_->ddeError, 0);
  EXPECT_EQ(log_.executes, std::vector<std::string>{"[buy(5)]"});
}

TEST_F(DdesubOnSystemDdeml, PokeAndExecuteOutsideTheSlotRangeSendNothing) {
  client_->hszClientItem = Item("Bid");
  SetData("1");
  client_->slotNumber = 11;
  Call(*client_, DDESUB_POKE);
  EXPECT_EQ(client_->returnCode, 9);
  Call(*client_, DDESUB_EXECUTE);
  EXPECT_EQ(client_->returnCode, 9);
  EXPECT_TRUE(log_.pokes.empty());
  EXPECT_TRUE(log_.executes.empty());
}

TEST_F(DdesubOnSystemDdeml, PostAdviseReachesAnAdviseLink) {
  // An advise link of the client instance on "Bid": DDESUB's PostAdvise
  // (with the topic handle Initialize left in the block) runs the handler's
  // answer, and the data reaches the client.
  HSZ bid = reinterpret_cast<HSZ>(Item("Bid"));
  ASSERT_NE(DdeClientTransaction(nullptr, 0, conv_, bid, CF_TEXT, XTYP_ADVSTART, 10000, nullptr),
            nullptr);
  server_->hszServerItem = reinterpret_cast<uint32_t>(bid);
  Call(*server_, DDESUB_POST_ADVISE);
  EXPECT_EQ(server_->returnCode, 0);
  EXPECT_TRUE(PumpUntil([&] { return !advised_.empty(); }, 10000));
  EXPECT_EQ(advised_, std::vector<std::string>{"Bid=value of Bid"});
  DdeClientTransaction(nullptr, 0, conv_, bid, CF_TEXT, XTYP_ADVSTOP, 10000, nullptr);
}

// The system's DdeConnectList here is a stub: a client slot's Initialize,
// which connects through it, finds no conversation even to a registered
// service, and the slot is given back.
TEST_F(DdesubOnSystemDdeml, ClientInitializeFindsNoConversationList) {
  auto request = std::make_unique<DdeSubRequest>();
  request->role = DDESUB_ROLE_CLIENT;
  SetText(request->clientService, kService);
  SetText(request->clientTopic, kTopic);
  request->eventHandler = ddesub_handler_ref(&ServerHandler);
  Call(*request, DDESUB_INITIALIZE);
  EXPECT_EQ(request->returnCode, 7);
  EXPECT_EQ(request->slotNumber, 0);
  EXPECT_EQ(request->hConvList, 0u);
  EXPECT_EQ(request->instanceCount, 1) << "only the server slot stays in use";
}

}  // namespace
}  // namespace ruzid::wine
