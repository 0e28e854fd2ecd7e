// DDESUB driven directly against the system's DDEML. This process serves
// through DDESUB's slot 1 (Initialize as a server, RegisterService); for each
// case it starts a second instance of itself as the client, which connects
// with DdeConnect in its own DDEML instance and then runs Request, Poke and
// Execute through its own DDESUB with the conversation handle it got.
//
//   wine_ddesub_test.exe                     the cases (GoogleTest)
//   wine_ddesub_test.exe --client ACTION...  the client side of one case
//
// The client checks what comes back to it and exits 0 only if all is as
// expected; the server checks what reached its event handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruzid/dde.h"
#include "ruzid/ddesub.h"
#include "tests/support/dde_names.h"
#include "tests/support/dde_peer.h"
#include "tests/wine/advise_links_scenario.h"
#include "tests/wine/message_wait.h"
#include "tests/wine/start_beside.h"
#include "tools/ddepeer/handle_values.h"

namespace ruzid::wine {
namespace {

constexpr char kService[] = "RZSUBWINE";
constexpr char kTopic[] = "Quotes";
// A plain DDEML server of the test process that refuses every poke and
// execute.
constexpr char kRefusingService[] = "RZSUBREFUSE";
constexpr char kRefusingTopic[] = "Ledger";
constexpr DWORD kClientRunLimitMs = 30000;
constexpr DWORD kAdviseWaitMs = 15000;
constexpr DWORD kTrailingAckMs = 1000;  // bound of the wait for a request's last message

using ruzid::ddepeer::HandleFromNumber;
using ruzid::ddepeer::HandleNumber;
using ruzid::test::SetField;

std::string TextOf(const uint8_t* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), n);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// An instance of this process for reading the text of string handles, which
// every instance of the process shares.
// In the client process the same peer is the DDE client.
ruzid::test::DdePeer g_peer;

std::string QueryString(HSZ hsz) {
  return g_peer.Text(hsz);
}

uint32_t Call(DdeSubRequest& block, uint16_t function) {
  block.functionCode = function;
  return static_cast<uint32_t>(DDESUB(&block));
}

std::string ValueFor(const std::string& item) {
  return "value of " + item;
}

// ---------------------------------------------------------------- server

// What the server's event handler saw.
struct ServerLog {
  std::vector<uint32_t> types;
  std::vector<std::string> requestedItems;
  std::vector<std::string> pokes;     // "item=value"
  std::vector<std::string> executes;  // command text
};
ServerLog* g_log = nullptr;

// Slot 1's event handler: answers requests and advise requests with a value
// made of the item name and accepts advise links, pokes and executes. Data
// handles are made and read through DDESUB
// again, from inside the callback, as the bridge does.
int32_t RUZID_CDECL ServerHandler(uint32_t uType, uint32_t, uint32_t, uint32_t, uint32_t hsz2,
                                  uint32_t hdata, uint32_t, uint32_t, uint8_t*,
                                  uint32_t* replyHandle, int32_t* replyResult) {
  if (g_log == nullptr) return 0;
  g_log->types.push_back(uType);
  const std::string item = QueryString(HandleFromNumber<HSZ>(hsz2));
  auto nested = std::make_unique<DdeSubRequest>();
  nested->slotNumber = 1;
  nested->role = DDESUB_ROLE_SERVER;
  switch (uType) {
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      if (uType == XTYP_REQUEST) g_log->requestedItems.push_back(item);
      const std::string value = ValueFor(item);
      std::memset(nested->data, ' ', sizeof nested->data);
      std::memcpy(nested->data, value.data(), value.size());
      ddesub_set_data_length(nested.get(), static_cast<uint32_t>(value.size()));
      nested->hszServerItem = hsz2;
      Call(*nested, DDESUB_CREATE_DATA_HANDLE);
      *replyHandle = nested->hData;
      break;
    }
    case XTYP_ADVSTART:
      *replyResult = 1;
      break;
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
        *replyResult = DDE_FACK;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Starts this program as the client with `arguments`, serves while it runs
// (bounded) and returns its exit code; 99 when it could not be run or did
// not finish in time.
DWORD RunClient(const std::string& arguments, HANDLE extraEvent = nullptr,
                const std::function<void()>& onExtraEvent = {}) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string commandLine = std::string("\"") + path + "\" --client " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 99;
  }
  CloseHandle(process.hThread);
  const HANDLE waits[2] = {process.hProcess, extraEvent};
  const ULONGLONG deadline = GetTickCount64() + kClientRunLimitMs;
  bool ended = false;
  bool extraSeen = false;
  while (!ended && GetTickCount64() < deadline) {
    const DWORD left = static_cast<DWORD>(deadline - GetTickCount64());
    const DWORD count = extraEvent != nullptr && !extraSeen ? 2 : 1;
    const int signalled = PumpUntilSignalled(waits, count, left);
    if (signalled == 0) ended = true;
    if (signalled == 1) {
      extraSeen = true;
      onExtraEvent();
    }
  }
  DWORD exitCode = 99;
  if (ended) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hProcess);
  return exitCode;
}

class DdesubOnSystemDdeml : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_peer.Start(APPCMD_CLIENTONLY); }
  static void TearDownTestSuite() { g_peer.Stop(); }

  void SetUp() override {
    server_ = std::make_unique<DdeSubRequest>();
    server_->role = DDESUB_ROLE_SERVER;
    SetField(server_->serverService, kService);
    SetField(server_->serverTopic, kTopic);
    server_->eventHandler = ddesub_handler_ref(&ServerHandler);
    Call(*server_, DDESUB_INITIALIZE);
    ASSERT_EQ(server_->returnCode, DDESUB_RC_OK);
    ASSERT_EQ(server_->slotNumber, 1);
    ASSERT_EQ(server_->instanceCount, 1);
    ASSERT_NE(server_->hszServerService, 0u);
    ASSERT_NE(server_->hszServerTopic, 0u);
    Call(*server_, DDESUB_REGISTER_SERVICE);
    ASSERT_EQ(server_->returnCode, DDESUB_RC_OK) << "ddeError " << server_->ddeError;
    g_log = &log_;
  }

  void TearDown() override {
    g_log = nullptr;
    if (server_ && server_->slotNumber != 0) {
      server_->role = DDESUB_ROLE_SERVER;
      Call(*server_, DDESUB_UNREGISTER_AND_UNINITIALIZE);
      EXPECT_EQ(server_->returnCode, DDESUB_RC_OK);
      EXPECT_EQ(server_->instanceCount, 0);
    }
  }

  bool Saw(uint32_t type) const {
    return std::find(log_.types.begin(), log_.types.end(), type) != log_.types.end();
  }

  ServerLog log_;
  std::unique_ptr<DdeSubRequest> server_;
};

TEST_F(DdesubOnSystemDdeml, RequestsBringTheServersValues) {
  EXPECT_EQ(RunClient("request Bid Ask Offer"), 0u);
  EXPECT_TRUE(Saw(XTYP_CONNECT)) << "the connect reached the slot's handler";
  EXPECT_TRUE(Saw(XTYP_CONNECT_CONFIRM));
  EXPECT_EQ(log_.requestedItems, (std::vector<std::string>{"Bid", "Ask", "Offer"}));
}

TEST_F(DdesubOnSystemDdeml, PokeDeliversTheGivenBytes) {
  EXPECT_EQ(RunClient("poke Bid 17.5"), 0u);
  EXPECT_EQ(log_.pokes, std::vector<std::string>{"Bid=17.5"});
}

TEST_F(DdesubOnSystemDdeml, ExecuteDeliversTheCommand) {
  EXPECT_EQ(RunClient("execute [buy(5)]"), 0u);
  EXPECT_EQ(log_.executes, std::vector<std::string>{"[buy(5)]"});
}

TEST_F(DdesubOnSystemDdeml, PostAdviseReachesTheClientsLink) {
  // The client starts a link on "Bid" and signals; the server then posts
  // the item through DDESUB (with the topic handle Initialize left in the
  // block), and the client waits for the advised value.
  const std::string eventName = "ruzid-wine-ddesub-" + std::to_string(GetCurrentProcessId());
  HANDLE linked = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(linked, nullptr);
  SetField(server_->serverItem, "Bid");
  Call(*server_, DDESUB_CREATE_ITEM_HANDLE);
  ASSERT_EQ(server_->returnCode, DDESUB_RC_OK);
  const uint32_t bid = server_->hszServerItem;
  ASSERT_NE(bid, 0u);
  const DWORD exitCode = RunClient("advise " + eventName + " Bid", linked, [&] {
    server_->hszServerItem = bid;
    Call(*server_, DDESUB_POST_ADVISE);
    EXPECT_EQ(server_->returnCode, DDESUB_RC_OK);
  });
  Call(*server_, DDESUB_FREE_ITEM_HANDLE);
  CloseHandle(linked);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(Saw(XTYP_ADVSTART));
  EXPECT_TRUE(Saw(XTYP_ADVREQ));
}

TEST_F(DdesubOnSystemDdeml, PostAdviseReachesEveryLinkOnOneItem) {
  // Two client processes, each with its own string handle of the item and
  // no atom of its own, linked one after the other.
  constexpr int kUpdates = 5;
  HANDLE linked = CreateEventA(nullptr, FALSE, FALSE, advise_links::kLinkedEvent);
  ASSERT_NE(linked, nullptr);
  SetField(server_->serverItem, "Bid");
  Call(*server_, DDESUB_CREATE_ITEM_HANDLE);
  const uint32_t bid = server_->hszServerItem;
  ASSERT_NE(bid, 0u);
  const std::string arguments =
      std::to_string(kUpdates) + " " + kService + " " + kTopic + " Bid \"" + ValueFor("Bid") + "\"";
  std::vector<HANDLE> clients;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(StartBeside("wine_advise_client_peer.exe", arguments));
    ASSERT_NE(clients.back(), nullptr);
    ASSERT_EQ(PumpUntilSignalled(&linked, 1, kAdviseWaitMs), 0) << "client " << i << " linked";
  }
  for (int update = 0; update < kUpdates; ++update) {
    server_->hszServerItem = bid;
    Call(*server_, DDESUB_POST_ADVISE);
    PumpUntil([] { return false; }, 50);
  }
  for (HANDLE client : clients) {
    PumpUntil([client] { return WaitForSingleObject(client, 0) == WAIT_OBJECT_0; },
              kClientRunLimitMs);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(client, &code);
    EXPECT_EQ(code, static_cast<DWORD>(kUpdates)) << "updates that came";
    CloseHandle(client);
  }
  server_->hszServerItem = bid;
  Call(*server_, DDESUB_FREE_ITEM_HANDLE);
  CloseHandle(linked);
}

TEST_F(DdesubOnSystemDdeml, PokeAndExecuteOutsideTheSlotRangeSendNothing) {
  EXPECT_EQ(RunClient("out-of-range Bid"), 0u);
  EXPECT_TRUE(log_.pokes.empty());
  EXPECT_TRUE(log_.executes.empty());
}

// The system's DDEML returns TRUE for a poke the server refused, with the
// refusal in the result word only; DDESUB reports it refused all the same.
TEST_F(DdesubOnSystemDdeml, PokeAndExecuteRefusedByAPlainServerReportNotProcessed) {
  ruzid::test::DdePeer refusing;
  ASSERT_TRUE(refusing.Start(CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS));
  refusing.AddTopic(kRefusingTopic);
  refusing.answers.pokes = ruzid::test::DdePeer::AckReply::kNotProcessed;
  refusing.answers.executes = ruzid::test::DdePeer::AckReply::kNotProcessed;
  ASSERT_TRUE(refusing.Register(kRefusingService));
  EXPECT_EQ(RunClient("refused Bid"), 0u);
  EXPECT_EQ(refusing.OfType(XTYP_POKE).size(), 2u) << "the plain poke and DDESUB's";
  EXPECT_EQ(refusing.OfType(XTYP_EXECUTE).size(), 1u);
  refusing.UnregisterAll();
  refusing.Stop();
}

// The system's DdeConnectList and DdeQueryNextServer here are stubs: the list
// handle holds no conversation. The client slot's Initialize sees that and
// connects with DdeConnect instead; the slot's list is that one conversation.
TEST_F(DdesubOnSystemDdeml, ClientSlotConnectsWhereTheListHoldsNothing) {
  auto client = std::make_unique<DdeSubRequest>();
  client->role = DDESUB_ROLE_CLIENT;
  SetField(client->clientService, kService);
  SetField(client->clientTopic, kTopic);
  Call(*client, DDESUB_INITIALIZE);
  EXPECT_EQ(client->returnCode, DDESUB_RC_OK);
  ASSERT_EQ(client->slotNumber, 2);
  EXPECT_EQ(client->instanceCount, 2);
  EXPECT_NE(client->hConvList, 0u);
  EXPECT_TRUE(Saw(XTYP_CONNECT)) << "the connect reached the server";

  client->hConv = 0;
  Call(*client, DDESUB_QUERY_NEXT_SERVER);
  EXPECT_EQ(client->hConv, client->hConvList) << "the list's one conversation";
  Call(*client, DDESUB_QUERY_NEXT_SERVER);
  EXPECT_EQ(client->hConv, 0u) << "and no other";

  Call(*client, DDESUB_DISCONNECT_SLOT);
  Call(*client, DDESUB_UNINITIALIZE);
  EXPECT_EQ(client->returnCode, DDESUB_RC_OK);
  EXPECT_EQ(client->instanceCount, 1) << "the server slot stays";
}

// ---------------------------------------------------------------- client

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("client: %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// "item=value" of the last advise data the peer received; "" for none.
std::string LastAdvised() {
  const auto data = g_peer.OfType(XTYP_ADVDATA);
  if (data.empty()) return {};
  const std::string& bytes = data.back().data;
  return data.back().item + "=" + bytes.substr(0, bytes.find('\0'));
}

void SetData(DdeSubRequest& block, const std::string& text) {
  std::memset(block.data, ' ', sizeof block.data);
  std::memcpy(block.data, text.data(), text.size());
  ddesub_set_data_length(&block, static_cast<uint32_t>(text.size()));
}

int ClientMain(const std::vector<std::string>& args) {
  if (args.empty() || !g_peer.Start(APPCMD_CLIENTONLY)) {
    Check(false, "DdeInitializeA");
    return 1;
  }
  HCONV conv = g_peer.Connect(kService, kTopic);
  Check(conv != nullptr, "DdeConnect");
  if (conv == nullptr) return 1;

  // The block for DDESUB: only the slot number and the conversation handle
  // this instance got; DDESUB has no slot of its own in this process.
  auto block = std::make_unique<DdeSubRequest>();
  block->slotNumber = 1;
  block->hConv = HandleNumber(conv);
  auto item = [](const std::string& name) { return HandleNumber(g_peer.Hsz(name)); };

  const std::string& action = args[0];
  if (action == "request") {
    for (size_t i = 1; i < args.size(); ++i) {
      block->hszClientItem = item(args[i]);
      block->hData = 0;
      Call(*block, DDESUB_REQUEST);
      const std::string data(reinterpret_cast<const char*>(block->data), sizeof block->data);
      Check(block->returnCode == DDESUB_RC_OK && block->hData != 0,
            "request " + args[i] + " answered");
      Check(TrimRight(data) == ValueFor(args[i]),
            "request " + args[i] + " -> '" + TrimRight(data) + "'");
      Check(ddesub_data_length(block.get()) == ValueFor(args[i]).size(), "its length");
      // The system's DDEML here sends one more WM_DDE_ACK after a request,
      // at times only after the call has returned; the next synchronous
      // transaction takes it for its own answer and fails. Pumping what is
      // queued now may miss it, so wait (bounded) until it has come.
      PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs);
    }
  } else if (action == "poke") {
    block->hszClientItem = item(args.at(1));
    SetData(*block, args.at(2));
    Call(*block, DDESUB_POKE);
    Check(block->returnCode == DDESUB_RC_OK && block->ddeError == 0, "poke accepted");
  } else if (action == "execute") {
    SetData(*block, args.at(1));
    Call(*block, DDESUB_EXECUTE);
    Check(block->returnCode == DDESUB_RC_OK && block->ddeError == 0, "execute accepted");
  } else if (action == "advise") {
    HANDLE linked = OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str());
    const bool started = g_peer.StartAdvise(conv, args.at(2));
    Check(linked != nullptr && started, "advise link started");
    if (linked != nullptr) SetEvent(linked);
    const bool arrived = PumpUntil([] { return !LastAdvised().empty(); }, kAdviseWaitMs);
    const std::string advised = LastAdvised();
    Check(arrived && advised == args[2] + "=" + ValueFor(args[2]), "advised '" + advised + "'");
    g_peer.StopAdvise(conv, args[2]);
    if (linked != nullptr) CloseHandle(linked);
  } else if (action == "refused") {
    HCONV refusing = g_peer.Connect(kRefusingService, kRefusingTopic);
    Check(refusing != nullptr, "DdeConnect to the refusing server");
    if (refusing == nullptr) return 1;
    // What the platform itself says of the refused poke.
    std::string bytes = "1";
    DWORD resultWord = 0;
    const HDDEDATA plain =
        DdeClientTransaction(reinterpret_cast<LPBYTE>(bytes.data()), 2, refusing,
                             g_peer.Hsz(args.at(1)), CF_TEXT, XTYP_POKE, 10000, &resultWord);
    std::printf("client: the platform's poke returned %s, result word 0x%lx\n",
                plain != nullptr ? "TRUE" : "0", static_cast<unsigned long>(resultWord));
    // DDESUB's own client slot on the refusing server: its conversation.
    auto slot = std::make_unique<DdeSubRequest>();
    slot->role = DDESUB_ROLE_CLIENT;
    SetField(slot->clientService, kRefusingService);
    SetField(slot->clientTopic, kRefusingTopic);
    Call(*slot, DDESUB_INITIALIZE);
    Check(slot->returnCode == DDESUB_RC_OK && slot->hConvList != 0, "DDESUB's client slot");
    slot->hConv = slot->hConvList;
    slot->hszClientItem = item(args.at(1));
    SetData(*slot, "2");
    Call(*slot, DDESUB_POKE);
    Check(slot->returnCode == DDESUB_RC_OK && slot->ddeError == DMLERR_NOTPROCESSED,
          "refused poke: ddeError " + std::to_string(slot->ddeError));
    SetData(*slot, "[go]");
    Call(*slot, DDESUB_EXECUTE);
    Check(slot->returnCode == DDESUB_RC_OK && slot->ddeError == DMLERR_NOTPROCESSED,
          "refused execute: ddeError " + std::to_string(slot->ddeError));
    Call(*slot, DDESUB_DISCONNECT_SLOT);
    Call(*slot, DDESUB_UNINITIALIZE);
    g_peer.Disconnect(refusing);
  } else if (action == "out-of-range") {
    block->hszClientItem = item(args.at(1));
    SetData(*block, "1");
    block->slotNumber = 11;
    Call(*block, DDESUB_POKE);
    Check(block->returnCode == DDESUB_RC_BAD_SLOT, "poke with slot 11 gives DDESUB_RC_BAD_SLOT");
    Call(*block, DDESUB_EXECUTE);
    Check(block->returnCode == DDESUB_RC_BAD_SLOT, "execute with slot 11 gives DDESUB_RC_BAD_SLOT");
  } else {
    Check(false, "unknown action " + action);
  }

  g_peer.Disconnect(conv);
  g_peer.Stop();
  return g_failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace ruzid::wine

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--client") == 0) {
    return ruzid::wine::ClientMain(std::vector<std::string>(argv + 2, argv + argc));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
