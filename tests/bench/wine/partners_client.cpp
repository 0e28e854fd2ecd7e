// The alternating-partners benchmark: a client of the library (DDESUB's
// Request, which takes the trailing acknowledgement of partners that send
// one) with two partners in server processes of their own, a server on
// Wine's DDEML (which sends one after each answered request) and a window
// server (which sends none).
//
//   wine_bench_partners.exe REQUESTS
//
// Measures REQUESTS requests to each partner alone and then REQUESTS
// requests alternating between them, each after a warm-up. Prints
//   wbench partners OPERATION MEDIAN_US MEAN_US SAMPLES
// for ddeml-only, window-only and alternating, and exits 0 when every
// request was answered with the item's value.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_protocol.h"
#include "bench_timing.h"
#include "message_wait.h"
#include "ruzid/ddesub.h"
#include "start_beside.h"
#include "tests/support/dde_names.h"

namespace {

using namespace ruzid::wine::bench;

int g_failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "partners: FAIL %s\n", what.c_str());
  ++g_failures;
}

// One server process of the benchmark and its named events.
class ServerProcess {
 public:
  explicit ServerProcess(const char* side) {
    base_ = std::string("ruzid-wpartners-") + side + "-" + std::to_string(GetCurrentProcessId());
    for (const char* what : {"ready", "quit", "one", "burst"}) {
      events_.push_back(CreateEventA(nullptr, TRUE, FALSE, EventName(base_, what).c_str()));
      if (events_.back() == nullptr) return;
    }
    process_ = ruzid::wine::StartBeside(kServerProgram, std::string(side) + " " + base_ + " 1");
  }
  ~ServerProcess() {
    if (process_ != nullptr) {
      SetEvent(events_[1]);
      if (ruzid::wine::PumpUntilSignalled(&process_, 1, kServerExitMs) != 0) {
        Fail("a server did not end within the bound");
        TerminateProcess(process_, 3);
      }
      CloseHandle(process_);
    }
    for (HANDLE h : events_) {
      if (h != nullptr) CloseHandle(h);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool WaitReady() {
    if (process_ == nullptr) return false;
    const HANDLE waits[2] = {events_[0], process_};
    return ruzid::wine::PumpUntilSignalled(waits, 2, kServerReadyMs) == 0;
  }

 private:
  std::string base_;
  std::vector<HANDLE> events_;
  HANDLE process_ = nullptr;
};

uint32_t Call(DdeSubRequest& block, uint16_t function) {
  block.functionCode = function;
  return static_cast<uint32_t>(DDESUB(&block));
}

// A client slot of DDESUB with its conversation and the item's handle.
struct Partner {
  const char* name;
  std::unique_ptr<DdeSubRequest> block = std::make_unique<DdeSubRequest>();
  uint32_t conv = 0;
  uint32_t item = 0;

  bool Open(const char* service) {
    DdeSubRequest& b = *block;
    b.role = DDESUB_ROLE_CLIENT;
    ruzid::test::SetField(b.clientService, service);
    ruzid::test::SetField(b.clientTopic, kTopic);
    ruzid::test::SetField(b.clientItem, kItem);
    Call(b, DDESUB_INITIALIZE);
    if (b.returnCode != DDESUB_RC_OK || b.hConvList == 0) return false;
    b.hConv = 0;
    Call(b, DDESUB_QUERY_NEXT_SERVER);
    conv = b.hConv;
    Call(b, DDESUB_CREATE_ITEM_HANDLE);
    item = b.hszClientItem;
    return conv != 0 && item != 0;
  }

  // One request; true when it brought the item's value.
  bool Request() {
    DdeSubRequest& b = *block;
    b.hConv = conv;
    b.hszClientItem = item;
    b.hData = 0;
    Call(b, DDESUB_REQUEST);
    const std::string expected = ValueText(0);
    return b.hData != 0 && ddesub_data_length(&b) == expected.size() &&
           std::memcmp(b.data, expected.data(), expected.size()) == 0;
  }

  void Close() {
    DdeSubRequest& b = *block;
    Call(b, DDESUB_DISCONNECT_SLOT);
    Call(b, DDESUB_UNINITIALIZE);
  }
};

// REQUESTS timed requests, after a warm-up, to the partners in turn.
std::vector<double> Measure(const std::vector<Partner*>& partners, unsigned count, double tick) {
  std::vector<double> us;
  const unsigned warmup = std::max(10u, count / 10);
  for (unsigned i = 0; i < warmup + count && g_failures == 0; ++i) {
    Partner& partner = *partners[i % partners.size()];
    const LONGLONG t0 = Ticks();
    const bool answered = partner.Request();
    const LONGLONG t1 = Ticks();
    if (!answered) {
      Fail(std::string("request ") + std::to_string(i) + " to the " + partner.name +
           " server (ddeError " + std::to_string(partner.block->ddeError) + ")");
    }
    if (i >= warmup) us.push_back(static_cast<double>(t1 - t0) * tick);
  }
  return us;
}

int Run(unsigned requests) {
  const double tick = MicrosecondsPerTick();
  {
    ServerProcess ddemlServer(kRawSide);
    ServerProcess windowServer(kWindowSide);
    if (!ddemlServer.WaitReady() || !windowServer.WaitReady()) {
      Fail("a server did not offer its service within the bound");
      return 1;
    }
    Partner ddeml{"DDEML"};
    Partner window{"window"};
    if (!ddeml.Open(kService) || !window.Open(kWindowService)) {
      Fail("DDESUB's client slots did not connect");
      return 1;
    }
    PrintMeasure("partners", "ddeml-only", Measure({&ddeml}, requests, tick));
    PrintMeasure("partners", "window-only", Measure({&window}, requests, tick));
    PrintMeasure("partners", "alternating", Measure({&ddeml, &window}, requests, tick));
    ddeml.Close();
    window.Close();
  }
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned requests =
      argc == 2 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 0;
  if (requests == 0) {
    std::fprintf(stderr, "usage: %s REQUESTS (above 0)\n", argv[0]);
    return 2;
  }
  return Run(requests);
}
