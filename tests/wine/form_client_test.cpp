// A form as DDE client under Wine, against DDE programs that are not the
// library: a plain DDEML server in another process (wine_dde_server_peer.exe)
// and the shell's own DDE server (PROGMAN). This program is the host: it
// exports GxOsInfo, GxRegisterCd and Tessel2 by name, as a host run-time
// does, and pumps its messages between the form's calls, as a host's message
// loop does.
//
// What Wine does that the steps below allow for:
// - After an answered request Wine's DDEML receives one more
//   acknowledgement, at times only after the call returned, and the next
//   transaction on the conversation is refused unless it has been delivered.
//   The library delivers it (ddesub/trailing_ack.h), so the host here goes
//   on at once after a "rqst"; after the other calls it still pumps a while.
// - Advise data that a server posts while the client waits in a synchronous
//   transaction (a server that advises from inside its poke callback) is
//   lost by Wine's client; the server here advises once it has answered.
// - A server's DdeDisconnect does nothing under Wine, and a server that ends
//   its instance does not tell the client either: the form hears of neither.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/ddesub.h"
#include "ruzid/host.h"
#include "tests/wine/form_client_scenario.h"
#include "tests/wine/message_wait.h"
#include "tests/wine/wine_form.h"
#include "tools/ddepeer/dde_instance.h"
#include "tools/ddepeer/string_handle.h"

namespace ruzid::wine {
namespace {

struct HostLog {
  std::vector<uint16_t> requests;
  std::vector<EventRecord> events;
};
HostLog g_host;

}  // namespace
}  // namespace ruzid::wine

extern "C" __declspec(dllexport) int32_t __cdecl GxOsInfo(uint8_t* block) {
  block[2] = 131;
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl GxRegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl Tessel2(HostCallBlock* block, void*, void* arg3, void*) {
  ruzid::wine::g_host.requests.push_back(block->hostFunction);
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget;
  if (block->hostFunction == 1008) {
    EventRecord record{};
    std::memcpy(&record, arg3, sizeof record);
    ruzid::wine::g_host.events.push_back(record);
  }
  return 0;
}

namespace ruzid::wine {
namespace {

namespace cs = client_scenario;

constexpr int kShellAttempts = 75;  // 15 s in all
constexpr DWORD kShellPauseMs = 200;

constexpr DWORD kTrailingAckMs = 1000;

// One client form.
struct ClientForm : WineForm {
  ClientForm() : WineForm(0x7101, "CLIENTFRM") {}
  // "clnt" with one item (target 11); returns the handle.
  uint32_t Open(const char* service, const char* topic, const char* item, uint16_t mode) {
    request = BridgeRequest{};
    Names(service, topic);
    request.mode = mode;
    request.userValue = 5;
    Entries({{item, 11}});
    buffers.clear();
    Call("clnt");
    return request.handle;
  }
  // "rqst" or "recv" of one item into a buffer of `size` '#'; the bytes
  // delivered.
  std::string Read(const char* code, uint32_t handle, const char* item, uint32_t size = 64) {
    request.handle = handle;
    return Fetch(code, item, size);
  }
  // "poke" or "xqt " of one item's text.
  void Send(const char* code, uint32_t handle, const char* item, const char* text) {
    request.handle = handle;
    Put(code, item, text);
  }
};

// Delivers the trailing acknowledgement of the last transaction, if any.
void DeliverTrailingAck() {
  PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs);
}

bool EventCame(uint16_t type) {
  for (const EventRecord& e : g_host.events) {
    if (e.eventType == type) return true;
  }
  return false;
}

// Starts the server program beside this executable with the event's name.
HANDLE StartServer(const std::string& eventName) {
  return StartBeside("wine_dde_server_peer.exe", eventName);
}

TEST(FormClientUnderWine, TalksToAPlainDdemlServerInAnotherProcess) {
  const std::string eventName = "ruzid-wine-server-" + std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(ready, nullptr);
  HANDLE server = StartServer(eventName);
  ASSERT_NE(server, nullptr) << "CreateProcess: " << GetLastError();
  ASSERT_EQ(PumpUntilSignalled(&ready, 1, cs::kServerRunLimitMs), 0) << "the server did not start";
  CloseHandle(ready);

  g_host.events.clear();
  ClientForm form;
  const uint32_t handle = form.Open(cs::kService, cs::kTopic, cs::kItem, 0);
  ASSERT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_EQ(handle, 1025u);
  EXPECT_EQ(form.request.count, 1u);
  DeliverTrailingAck();  // of the advise start

  EXPECT_EQ(form.Read("rqst", handle, cs::kItem), cs::kFirstPrice);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);

  // The poke sets the server's value and makes the server advise its
  // links: the value reaches the form over the link that "clnt" started,
  // as event 0 and for "recv"; a second request sees it too.
  form.Send("poke", handle, cs::kItem, cs::kPokedPrice);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  DeliverTrailingAck();
  EXPECT_TRUE(PumpUntil([] { return EventCame(RUZID_EVENT_ADVISE_DATA); }, cs::kEventWaitMs))
      << "no advise data arrived";
  for (const EventRecord& e : g_host.events) {
    if (e.eventType != RUZID_EVENT_ADVISE_DATA) continue;
    EXPECT_EQ(e.userValue, 5);
    EXPECT_EQ(e.itemNumber, 1);
  }
  // The advised text keeps its zero byte.
  EXPECT_EQ(form.Read("recv", handle, cs::kItem),
            std::string(cs::kPokedPrice, sizeof cs::kPokedPrice));
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_EQ(form.Read("rqst", handle, cs::kItem), cs::kPokedPrice);

  form.Send("xqt ", handle, cs::kItem, cs::kCommand);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  DeliverTrailingAck();

  // The server ends the conversation, first with DdeDisconnect and then by
  // ending its instance. Wine tells the client of neither (see the top of
  // this file), so the form gets no event 3; the stand-in's tests show it
  // where the platform delivers the end.
  form.Send("xqt ", handle, cs::kItem, cs::kHangUp);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_FALSE(PumpUntil([] { return EventCame(RUZID_EVENT_DISCONNECTED); },
                         cs::kHangUpPauseMs + cs::kEventWaitMs))
      << "event 3 arrived: this Wine delivers the server's disconnect";

  EXPECT_EQ(PumpUntilSignalled(&server, 1, cs::kServerRunLimitMs), 0);
  DWORD exitCode = 1;
  GetExitCodeProcess(server, &exitCode);
  CloseHandle(server);
  EXPECT_EQ(exitCode, 0u) << "the server did not get what was sent (its lines above say)";

  form.request.handle = handle;
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
}

// The shell's DDE server: under Wine the desktop process (explorer.exe,
// started by Wine with the first window) serves PROGMAN, so nothing has to
// be started for it. On a loaded machine it may register the service after
// this program's first connect, so the tests wait for it first, bounded.
bool ShellServes() {
  ddepeer::DdeInstance probe([](const ddepeer::DdeCall&) { return HDDEDATA{}; });
  if (probe.Start(APPCMD_CLIENTONLY) != DMLERR_NO_ERROR) return false;
  const ddepeer::StringHandle service(probe.Id(), "PROGMAN");
  for (int attempt = 0; attempt < kShellAttempts; ++attempt) {
    if (HCONV conv = DdeConnect(probe.Id(), service.Get(), service.Get(), nullptr)) {
      DdeDisconnect(conv);
      return true;
    }
    Sleep(kShellPauseMs);
  }
  return false;
}

TEST(FormClientUnderWine, ReadsTheShellsProgramGroups) {
  ASSERT_TRUE(ShellServes()) << "the shell's PROGMAN never answered";
  ClientForm form;
  const uint32_t handle = form.Open("PROGMAN", "PROGMAN", "Groups", 1);
  ASSERT_EQ(form.request.returnCode, RUZID_OK);
  ASSERT_EQ(handle, 1025u);
  const std::string groups = form.Read("rqst", handle, "Groups", 512);
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_NE(groups.find("StartUp\r\n"), std::string::npos) << "groups: '" << groups << "'";
  form.request.handle = handle;
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
}

// The failed open gives its slot back without ending the DDEML instance,
// which Wine refuses to initialise again: the next open still works.
TEST(FormClientUnderWine, NoServerFailsWithNoHandleAndTheNextOpenWorks) {
  ASSERT_TRUE(ShellServes()) << "the shell's PROGMAN never answered";
  ClientForm form;
  g_host.requests.clear();
  EXPECT_EQ(form.Open("RZNOBODY", "Nothing", "Item", 0), 0u);
  EXPECT_EQ(form.request.returnCode, RUZID_DDE_INIT_FAILED + int{DDESUB_RC_NO_CONVERSATION});
  EXPECT_TRUE(g_host.requests.empty()) << "no item was bound";

  const uint32_t handle = form.Open("PROGMAN", "PROGMAN", "Groups", 1);
  ASSERT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_NE(handle, 0u);
  EXPECT_NE(form.Read("rqst", handle, "Groups", 512).find("StartUp\r\n"), std::string::npos);
  form.request.handle = handle;
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
}

}  // namespace
}  // namespace ruzid::wine
