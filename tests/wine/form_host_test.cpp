// A form's server answering a separate DDE application. This program is the
// host: it exports GxOsInfo, GxRegisterCd and Tessel2 by name, as a host
// run-time does (the bridge finds them in the executable; nothing is bound),
// and runs one form that serves through RUZID. It starts wine_dde_peer.exe,
// a plain DDEML client, keeps its own messages moving while the peer works,
// sends the new value once the peer's advise link stands, and finally checks
// the form's events and what "prqs" and "xrqs" hand out.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/host.h"
#include "tests/support/dde_names.h"
#include "tests/wine/cross_process_scenario.h"
#include "tests/wine/message_wait.h"
#include "tests/wine/wine_form.h"

namespace ruzid::wine {
namespace {

struct Registration {
  uint8_t code;
  uint32_t value;
  RuzidHostEntry entry;
};

struct PostedEvent {
  EventAddress address;
  EventRecord record;
};

// What the exported routines saw.
struct HostLog {
  int osInfoCalls = 0;
  std::vector<Registration> registrations;
  std::vector<uint16_t> requests;
  std::vector<PostedEvent> events;
};
HostLog g_host;

}  // namespace
}  // namespace ruzid::wine

// The host routines, exported from this executable under their plain names.
extern "C" __declspec(dllexport) int32_t __cdecl GxOsInfo(uint8_t* block) {
  ++ruzid::wine::g_host.osInfoCalls;
  block[2] = 131;
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl GxRegisterCd(const uint8_t* code, const uint32_t* value, RuzidHostEntry entry) {
  ruzid::wine::g_host.registrations.push_back({*code, *value, entry});
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl Tessel2(HostCallBlock* block, void* arg2, void* arg3, void*) {
  auto& host = ruzid::wine::g_host;
  host.requests.push_back(block->hostFunction);
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget + 0x100;
  if (block->hostFunction == 1008) {
    ruzid::wine::PostedEvent event{};
    std::memcpy(&event.address, arg2, sizeof event.address);
    std::memcpy(&event.record, arg3, sizeof event.record);
    host.events.push_back(event);
  }
  return 0;
}

namespace ruzid::wine {
namespace {

using namespace scenario;

// The address of a host entry of ruzid.dll, as the bridge hands it to the host.
RuzidHostEntry DllEntry(const char* name) {
  return reinterpret_cast<RuzidHostEntry>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ruzid.dll"), name)));
}

// One form of this host.
struct Form : WineForm {
  Form() : WineForm(0x7001, "PRICEFORM") {}
  void Update(const char* item, const char* value) { Put("updt", item, value); }
  // "prqs" or "xrqs" of one entry into a 16-byte buffer of '#'; returns the
  // buffer, cut to the length delivered.
  std::string Collect(const char* code, const char* item) { return Fetch(code, item, 16); }
};

bool HasRegistration(uint8_t code, uint32_t value, RuzidHostEntry entry) {
  for (const Registration& r : g_host.registrations) {
    if (r.code == code && r.value == value && r.entry == entry) return true;
  }
  return false;
}

const PostedEvent* FindEvent(uint16_t type) {
  for (const PostedEvent& e : g_host.events) {
    if (e.record.eventType == type) return &e;
  }
  return nullptr;
}

int CountEvents(uint16_t type) {
  int n = 0;
  for (const PostedEvent& e : g_host.events) n += e.record.eventType == type ? 1 : 0;
  return n;
}

// Starts the peer beside this executable with the event's name; its output
// goes to ours.
HANDLE StartPeer(const std::string& eventName) {
  return StartBeside("wine_dde_peer.exe", eventName);
}

TEST(FormServerAcrossProcesses, AnswersAPlainDdeApplication) {
  const HMODULE dll = GetModuleHandleA("ruzid.dll");
  ASSERT_NE(dll, nullptr);
  const auto term = DllEntry("RUZID0TERM");
  const auto update = DllEntry("RUZID0UPDATE");

  Form form;
  form.request.userValue = 77;
  form.request.mode = 3;  // clients may execute and poke
  form.Names(kService, kTopic);
  form.Entries({{kAdvisedItem, kAdvisedTarget}, {kPokedItem, kPokedTarget}});
  form.Call("srvr");
  ASSERT_EQ(form.request.returnCode, RUZID_OK);
  const uint32_t handle = form.request.handle;
  EXPECT_EQ(handle, 2049u);
  EXPECT_EQ(form.request.count, 2u);

  // The routines were found by name in this executable.
  EXPECT_EQ(g_host.osInfoCalls, 1);
  EXPECT_TRUE(HasRegistration(2, 0, term));
  EXPECT_TRUE(HasRegistration(3, kAdvisedTarget, update));
  EXPECT_TRUE(HasRegistration(3, kPokedTarget, update));

  form.request.handle = handle;
  form.Update(kAdvisedItem, kFirstValue);
  ASSERT_EQ(form.request.returnCode, RUZID_OK);

  const std::string eventName = "ruzid-wine-advise-" + std::to_string(GetCurrentProcessId());
  HANDLE adviseReady = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(adviseReady, nullptr);
  HANDLE peer = StartPeer(eventName);
  ASSERT_NE(peer, nullptr) << "CreateProcess: " << GetLastError();

  // Serve until the peer ends; the new value goes out once its link stands.
  const HANDLE waits[2] = {peer, adviseReady};
  bool updated = false;
  bool peerEnded = false;
  const ULONGLONG deadline = GetTickCount64() + kPeerRunLimitMs;
  while (!peerEnded && GetTickCount64() < deadline) {
    const DWORD left = static_cast<DWORD>(deadline - GetTickCount64());
    const int signalled = PumpUntilSignalled(waits, updated ? 1 : 2, left);
    if (signalled == 0) peerEnded = true;
    if (signalled == 1 && !updated) {
      form.request.handle = handle;
      form.Update(kAdvisedItem, kSecondValue);
      EXPECT_EQ(form.request.returnCode, RUZID_OK);
      updated = true;
    }
  }
  if (!peerEnded) TerminateProcess(peer, 3);
  ASSERT_TRUE(peerEnded) << "the peer did not finish within the bound";
  DWORD exitCode = 1;
  GetExitCodeProcess(peer, &exitCode);
  CloseHandle(peer);
  CloseHandle(adviseReady);
  EXPECT_TRUE(updated) << "the peer never reported its advise link";
  EXPECT_EQ(exitCode, 0u) << "the peer saw a wrong answer (its lines above say which)";

  // The form heard of the poke (item 2) and of the execute (item 1); not of
  // the poke in another format, which was refused.
  EXPECT_EQ(CountEvents(RUZID_EVENT_POKE), 1);
  const PostedEvent* poke = FindEvent(RUZID_EVENT_POKE);
  ASSERT_NE(poke, nullptr);
  EXPECT_EQ(poke->record.userValue, 77);
  EXPECT_EQ(poke->record.itemNumber, 2);
  EXPECT_NE(poke->record.hszItem, 0u);
  EXPECT_EQ(poke->address.eventTarget, kPokedTarget);
  EXPECT_EQ(poke->address.eventObject, kPokedTarget + 0x100);
  const PostedEvent* execute = FindEvent(RUZID_EVENT_EXECUTE);
  ASSERT_NE(execute, nullptr);
  EXPECT_EQ(execute->record.userValue, 77);
  EXPECT_EQ(execute->record.itemNumber, 1);
  EXPECT_EQ(execute->address.eventTarget, kAdvisedTarget);

  // What the peer sent, as the form collects it: text and its zero byte.
  form.request.handle = handle;
  EXPECT_EQ(form.Collect("prqs", kPokedItem), std::string(kPokeValue) + '\0');
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  form.request.handle = handle;
  EXPECT_EQ(form.Collect("xrqs", ""), std::string(kCommand) + '\0');
  EXPECT_EQ(form.request.returnCode, RUZID_OK);

  // Closing withdraws the change notifications.
  form.request.handle = handle;
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_TRUE(HasRegistration(4, kAdvisedTarget, update));
  EXPECT_TRUE(HasRegistration(4, kPokedTarget, update));
}

}  // namespace
}  // namespace ruzid::wine
