// The client process of the cross-process benchmark: a plain DDEML client
// that starts the server process, connects to it and measures.
//
//   wine_bench_client.exe form|raw REQUESTS ADVISES BURST
//
// Measures REQUESTS request round trips (XTYP_REQUEST, reading and freeing
// the data, delivering the messages the transaction leaves), ADVISES single
// advise deliveries (from asking the server for one new value until its
// XTYP_ADVDATA arrives) and bursts of BURST back-to-back advises (time per
// delivered value), each after a warm-up. Prints one line per measure:
//   wbench SIDE OPERATION MEDIAN_US MEAN_US SAMPLES
// and "winfo" lines on what passed. Exits 0 when every answer was right.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_protocol.h"
#include "bench_timing.h"
#include "message_wait.h"
#include "ruzid/dde.h"
#include "start_beside.h"

namespace {

using namespace ruzid::wine::bench;

constexpr int kBursts = 5;              // timed bursts, after one warm-up burst
constexpr DWORD kTrailingAckMs = 1000;  // bound of the wait for a request's last message

DWORD g_inst = 0;
unsigned g_advised = 0;      // XTYP_ADVDATA seen
unsigned g_lastCounter = 0;  // the counter of the last advised value
unsigned g_badAdvises = 0;   // values of the wrong shape or out of order
DWORD g_advisedBytes = 0;    // size of the last advised data
int g_failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "client: FAIL %s\n", what.c_str());
  ++g_failures;
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  if (type != XTYP_ADVDATA) return nullptr;
  char text[64] = {};
  g_advisedBytes = DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
  const unsigned counter = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  if (std::strlen(text) != kValueDigits || counter <= g_lastCounter) ++g_badAdvises;
  g_lastCounter = counter;
  ++g_advised;
  return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(DDE_FACK));
}

// The server process and the events that drive it.
class ServerProcess {
 public:
  ServerProcess(const char* side, unsigned burst) {
    // All manual-reset: the server's wait delivers messages while it waits
    // and then polls the events, which an auto-reset event would not survive.
    base_ = "ruzid-wbench-" + std::to_string(GetCurrentProcessId());
    ready_ = CreateEventA(nullptr, TRUE, FALSE, EventName(base_, "ready").c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, EventName(base_, "quit").c_str());
    one_ = CreateEventA(nullptr, TRUE, FALSE, EventName(base_, "one").c_str());
    burst_ = CreateEventA(nullptr, TRUE, FALSE, EventName(base_, "burst").c_str());
    if (!ready_ || !quit_ || !one_ || !burst_) return;
    process_ = ruzid::wine::StartBeside(
        kServerProgram, std::string(side) + " " + base_ + " " + std::to_string(burst));
  }

  ~ServerProcess() {
    if (process_ != nullptr) {
      SetEvent(quit_);
      if (ruzid::wine::PumpUntilSignalled(&process_, 1, kServerExitMs) != 0) {
        Fail("the server did not end within the bound");
        TerminateProcess(process_, 3);
      } else {
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        if (code != 0) Fail("the server ended with " + std::to_string(code));
      }
      CloseHandle(process_);
    }
    for (HANDLE h : {ready_, quit_, one_, burst_}) {
      if (h != nullptr) CloseHandle(h);
    }
  }

  // Waits, bounded, for the server's service to stand.
  bool WaitReady() {
    if (process_ == nullptr) return false;
    const HANDLE waits[2] = {ready_, process_};
    return ruzid::wine::PumpUntilSignalled(waits, 2, kServerReadyMs) == 0;
  }
  void AskOne() { SetEvent(one_); }
  void AskBurst() { SetEvent(burst_); }

 private:
  std::string base_;
  HANDLE ready_ = nullptr;
  HANDLE quit_ = nullptr;
  HANDLE one_ = nullptr;
  HANDLE burst_ = nullptr;
  HANDLE process_ = nullptr;
};

std::vector<double> MeasureRequests(HCONV conv, HSZ item, unsigned count, double tick) {
  const std::string expected = ValueText(0);
  std::vector<double> us;
  const unsigned warmup = std::max(50u, count / 10);
  DWORD bytes = 0;
  unsigned lateAcks = 0;
  for (unsigned i = 0; i < warmup + count; ++i) {
    char text[64] = {};
    const LONGLONG t0 = Ticks();
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST,
                                         kTransactionMs, nullptr);
    if (data != nullptr) {
      bytes = DdeGetData(data, reinterpret_cast<LPBYTE>(text), sizeof text - 1, 0);
      DdeFreeDataHandle(data);
    }
    // The system's DDEML here sends one more WM_DDE_ACK after a finished
    // request, at times only after the transaction has returned; taken by
    // the next transaction as its answer, it fails that one. So the round
    // trip ends when that message has been delivered.
    if (!ruzid::wine::PumpUntilMessage(WM_DDE_ACK, kTrailingAckMs)) ++lateAcks;
    const LONGLONG t1 = Ticks();
    if (data == nullptr || expected != text) {
      Fail("request " + std::to_string(i) + " answered '" + text + "' (DDE error " +
           std::to_string(DdeGetLastError(g_inst)) + ")");
      break;
    }
    if (i >= warmup) us.push_back(static_cast<double>(t1 - t0) * tick);
  }
  std::printf("winfo request bytes %lu\n", static_cast<unsigned long>(bytes));
  std::printf("winfo request without-trailing-ack %u\n", lateAcks);
  return us;
}

std::vector<double> MeasureSingleAdvises(ServerProcess& server, unsigned count, double tick) {
  std::vector<double> us;
  const unsigned warmup = std::max(20u, count / 10);
  for (unsigned i = 0; i < warmup + count; ++i) {
    const unsigned target = g_advised + 1;
    const LONGLONG t0 = Ticks();
    server.AskOne();
    const bool arrived = ruzid::wine::PumpUntil([&] { return g_advised >= target; }, kOneAdviseMs);
    const LONGLONG t1 = Ticks();
    if (!arrived) {
      Fail("advise " + std::to_string(i) + " did not arrive within the bound");
      break;
    }
    if (i >= warmup) us.push_back(static_cast<double>(t1 - t0) * tick);
  }
  std::printf("winfo advise bytes %lu\n", static_cast<unsigned long>(g_advisedBytes));
  return us;
}

std::vector<double> MeasureBursts(ServerProcess& server, unsigned burst, double tick) {
  std::vector<double> us;
  for (int b = 0; b <= kBursts; ++b) {
    const unsigned target = g_advised + burst;
    const LONGLONG t0 = Ticks();
    server.AskBurst();
    const bool arrived = ruzid::wine::PumpUntil([&] { return g_advised >= target; }, kBurstMs);
    const LONGLONG t1 = Ticks();
    if (!arrived) {
      Fail("burst " + std::to_string(b) + ": " + std::to_string(target - g_advised) +
           " advises missing after the bound");
      break;
    }
    if (b > 0) us.push_back(static_cast<double>(t1 - t0) * tick / burst);
  }
  return us;
}

int Run(const char* side, unsigned requests, unsigned advises, unsigned burst) {
  const double tick = MicrosecondsPerTick();
  if (DdeInitializeA(&g_inst, &Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    Fail("DdeInitializeA");
    return 1;
  }
  {
    ServerProcess server(side, burst);
    if (!server.WaitReady()) {
      Fail("the server did not offer its service within the bound");
    } else {
      HSZ service = DdeCreateStringHandleA(g_inst, kService, CP_WINANSI);
      HSZ topic = DdeCreateStringHandleA(g_inst, kTopic, CP_WINANSI);
      HSZ item = DdeCreateStringHandleA(g_inst, kItem, CP_WINANSI);
      HCONV conv = DdeConnect(g_inst, service, topic, nullptr);
      if (conv == nullptr) {
        Fail("DdeConnect");
      } else {
        PrintMeasure(side, "request", MeasureRequests(conv, item, requests, tick));
        const bool linked =
            g_failures == 0 && DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART,
                                                    kTransactionMs, nullptr) != nullptr;
        ddeml_pump();
        if (g_failures == 0 && !linked) Fail("advise start");
        if (linked) {
          PrintMeasure(side, "advise-one", MeasureSingleAdvises(server, advises, tick));
          if (g_failures == 0)
            PrintMeasure(side, "advise-burst", MeasureBursts(server, burst, tick));
          DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTOP, kTransactionMs,
                               nullptr);
          ddeml_pump();
        }
        DdeDisconnect(conv);
      }
      DdeFreeStringHandle(g_inst, service);
      DdeFreeStringHandle(g_inst, topic);
      DdeFreeStringHandle(g_inst, item);
    }
  }
  if (g_badAdvises != 0) Fail(std::to_string(g_badAdvises) + " advised values out of shape");
  std::printf("winfo advised %u\n", g_advised);
  DdeUninitialize(g_inst);
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s form|raw REQUESTS ADVISES BURST\n", argv[0]);
    return 2;
  }
  const auto number = [](const char* text) {
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  };
  const unsigned requests = number(argv[2]);
  const unsigned advises = number(argv[3]);
  const unsigned burst = number(argv[4]);
  if (requests == 0 || advises == 0 || burst == 0) {
    std::fprintf(stderr, "client: every count must be above 0\n");
    return 2;
  }
  return Run(argv[1], requests, advises, burst);
}
