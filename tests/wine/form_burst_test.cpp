// A form's transactions back to back under Wine: one "rqst" of six items
// (six requests inside one call) followed at once by a "poke" and an
// "xqt ", round after round, with no message delivered by the host in
// between, against a plain DDEML server in another process
// (wine_dde_burst_server_peer.exe). This program is the host: it exports
// GxOsInfo, GxRegisterCd and Tessel2 by name, as a host run-time does.
//
// Wine's DDEML sends one more acknowledgement after each answered request,
// at times only after the call returned; a transaction that starts before it
// has been delivered takes it for its own answer. Only the library can
// deliver it between the requests of one call, so every failure here is the
// library's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ruzid/bridge.h"
#include "ruzid/host.h"
#include "tests/wine/burst_scenario.h"
#include "tests/wine/message_wait.h"
#include "tests/wine/wine_form.h"

extern "C" __declspec(dllexport) int32_t __cdecl GxOsInfo(uint8_t* block) {
  block[2] = 131;
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl GxRegisterCd(const uint8_t*, const uint32_t*, RuzidHostEntry) {
  return 0;
}

extern "C" __declspec(dllexport) int32_t
    __cdecl Tessel2(HostCallBlock* block, void*, void*, void*) {
  block->hostStatus = 0;
  if (block->hostFunction == 21) block->hostObject = block->hostTarget;
  return 0;
}

namespace ruzid::wine {
namespace {

namespace bs = burst_scenario;

constexpr int kRounds = 50;
constexpr uint32_t kRoom = 32;
constexpr size_t kItemCount = std::size(bs::kItems);
constexpr DWORD kSettleMs = 1000;

// The server program beside this executable, started with the event's name;
// the stop event ends it.
class BurstServer {
 public:
  BurstServer() : name_("ruzid-wine-burst-" + std::to_string(GetCurrentProcessId())) {
    ready_ = CreateEventA(nullptr, TRUE, FALSE, name_.c_str());
    stop_ = CreateEventA(nullptr, TRUE, FALSE, (name_ + bs::kStopSuffix).c_str());
    process_ = StartBeside("wine_dde_burst_server_peer.exe", name_);
  }
  ~BurstServer() {
    if (process_ != nullptr) Stop();
    CloseHandle(ready_);
    CloseHandle(stop_);
  }
  bool Started() {
    return process_ != nullptr && PumpUntilSignalled(&ready_, 1, bs::kServerRunLimitMs) == 0;
  }
  // The server's exit code, or -1 when it did not end in time.
  int Stop() {
    SetEvent(stop_);
    const bool ended = PumpUntilSignalled(&process_, 1, bs::kServerRunLimitMs) == 0;
    DWORD code = 1;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return ended ? static_cast<int>(code) : -1;
  }

 private:
  std::string name_;
  HANDLE ready_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE process_ = nullptr;
};

// One client form with the scenario's items.
struct BurstForm : WineForm {
  BurstForm() : WineForm(0x7102, "BURSTFRM") {}
  // The first `count` items of the scenario, each with `room` bytes.
  void Entries(size_t count, uint32_t room) {
    std::vector<std::pair<std::string_view, uint32_t>> list;
    for (size_t i = 0; i < count; ++i) list.emplace_back(bs::kItems[i], room);
    WineForm::Entries(list);
  }
  uint32_t Open() {
    request = BridgeRequest{};
    Names(bs::kService, bs::kTopic);
    request.mode = 1;  // no advise links: only the transactions below
    Entries(kItemCount, kRoom);
    buffers.clear();
    Call("clnt");
    return request.handle;
  }
  // "rqst" of every item in one call; the values, "" for an item that
  // brought nothing.
  std::vector<std::string> RequestAll(uint32_t handle) {
    request.handle = handle;
    Entries(kItemCount, kRoom);
    buffers.assign(kItemCount, std::string(kRoom, '#'));
    Call("rqst");
    std::vector<std::string> values;
    for (size_t i = 0; i < kItemCount; ++i) {
      values.push_back(i < request.count ? buffers[i].substr(0, items[i].itemValue) : "");
    }
    return values;
  }
  // "poke" or "xqt " of the first item with `text`.
  void Send(const char* code, uint32_t handle, const std::string& text) {
    request.handle = handle;
    Put(code, bs::kItems[0], text);
  }
};

std::string Poked(int round) {
  return round == 0 ? bs::kFirstValue : "round" + std::to_string(round);
}

// What the six items hold after `round` rounds that all went through.
std::vector<std::string> Expected(int round) {
  return {Poked(round), "Item2", "Item3", "Item4", std::to_string(round), std::to_string(round)};
}

TEST(FormBurstUnderWine, BackToBackTransactionsOfOneFormAllGoThrough) {
  BurstServer server;
  ASSERT_TRUE(server.Started()) << "the server did not start";
  BurstForm form;
  const uint32_t handle = form.Open();
  ASSERT_EQ(form.request.returnCode, RUZID_OK);
  ASSERT_NE(handle, 0u);

  // Each round reads what the round before it sent, so a lost request, a
  // poke or an execute that did not arrive, and an answer taken for another
  // item's all show as a wrong value.
  int wrongItems = 0, badRounds = 0;
  std::string firstWrong;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<std::string> values = form.RequestAll(handle);
    const std::vector<std::string> expected = Expected(round);
    const bool callOk = form.request.returnCode == RUZID_OK && form.request.count == kItemCount;
    int wrong = 0;
    for (size_t i = 0; i < kItemCount; ++i) {
      if (values[i] == expected[i]) continue;
      ++wrong;
      if (firstWrong.empty()) {
        firstWrong = "round " + std::to_string(round) + ", " + bs::kItems[i] + ": '" + values[i] +
                     "' instead of '" + expected[i] + "'";
      }
    }
    wrongItems += wrong;
    if (wrong != 0 || !callOk) ++badRounds;
    form.Send("poke", handle, Poked(round + 1));
    form.Send("xqt ", handle, bs::kCount);
  }
  std::printf("burst: %d of %d rounds went wrong, %d of %d items read wrong\n", badRounds, kRounds,
              wrongItems, kRounds * static_cast<int>(kItemCount));
  EXPECT_EQ(badRounds, 0) << "first: " << firstWrong;

  // Once the host has delivered what is left, the server has had every poke
  // and execute.
  PumpUntilMessage(WM_DDE_ACK, kSettleMs);
  EXPECT_EQ(form.RequestAll(handle), Expected(kRounds));
  PumpUntilMessage(WM_DDE_ACK, kSettleMs);
  form.request.handle = handle;
  form.Call("disc");
  EXPECT_EQ(form.request.returnCode, RUZID_OK);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace ruzid::wine
