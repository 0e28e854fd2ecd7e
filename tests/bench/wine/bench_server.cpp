// The server process of the cross-process benchmark.
//
//   wine_bench_server.exe form|raw|window EVENT_BASE BURST
//
// Serves the item (through a form of the bridge, as a raw DDEML server, or
// as a window that speaks the DDE messages itself),
// sets <base>-ready, and then, delivering its messages all the while, gives
// the item one new value on each <base>-one and BURST new values on each
// <base>-burst (each reset here once seen), until <base>-quit or its life
// bound. Prints how long its update calls took in the bursts after the
// first ("wbench SIDE update-call ..."). Exits 0 when every update was
// accepted.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_protocol.h"
#include "bench_timing.h"
#include "item_server.h"
#include "message_wait.h"
#include "ruzid/dde.h"

namespace {

using namespace ruzid::wine::bench;

HANDLE OpenNamed(const std::string& base, const char* what) {
  return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, EventName(base, what).c_str());
}

int Serve(const char* side, const std::string& base, unsigned burst) {
  std::unique_ptr<ItemServer> server;
  if (std::strcmp(side, kFormSide) == 0) server = MakeFormServer();
  if (std::strcmp(side, kRawSide) == 0) server = MakeRawServer();
  if (std::strcmp(side, kWindowSide) == 0) server = MakeWindowServer();
  if (!server) {
    std::fprintf(stderr, "server: unknown side '%s'\n", side);
    return 2;
  }
  HANDLE ready = OpenNamed(base, "ready");
  HANDLE quit = OpenNamed(base, "quit");
  HANDLE one = OpenNamed(base, "one");
  HANDLE many = OpenNamed(base, "burst");
  if (ready == nullptr || quit == nullptr || one == nullptr || many == nullptr) {
    std::fprintf(stderr, "server: the client's events are missing\n");
    return 1;
  }
  unsigned counter = 0;
  if (!server->Start(ValueText(counter))) {
    std::fprintf(stderr, "server: could not offer %s|%s\n", kService, kTopic);
    return 1;
  }
  SetEvent(ready);

  int refused = 0;
  int bursts = 0;
  std::vector<double> updateUs;  // each update call of the bursts after the first
  const double tick = MicrosecondsPerTick();
  const HANDLE waits[3] = {quit, one, many};
  const ULONGLONG deadline = GetTickCount64() + kServerLifeMs;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      std::fprintf(stderr, "server: life bound reached\n");
      break;
    }
    const int signalled =
        ruzid::wine::PumpUntilSignalled(waits, 3, static_cast<DWORD>(deadline - now));
    if (signalled == 0) break;
    // Reset before the values go out: the client asks again only once it
    // has them.
    if (signalled > 0) ResetEvent(waits[signalled]);
    const unsigned updates = signalled == 1 ? 1 : signalled == 2 ? burst : 0;
    const bool timed = signalled == 2 && bursts++ > 0;
    for (unsigned i = 0; i < updates; ++i) {
      const std::string value = ValueText(++counter);
      const LONGLONG t0 = Ticks();
      if (!server->Update(value)) ++refused;
      if (timed) updateUs.push_back(static_cast<double>(Ticks() - t0) * tick);
      // The acknowledgements of the links come back as messages.
      ddeml_pump();
    }
  }
  server->Stop();
  ddeml_pump();
  PrintMeasure(side, "update-call", std::move(updateUs));
  CloseHandle(ready);
  CloseHandle(quit);
  CloseHandle(one);
  CloseHandle(many);
  if (refused != 0) std::fprintf(stderr, "server: %d updates refused\n", refused);
  return refused == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s form|raw|window EVENT_BASE BURST\n", argv[0]);
    return 2;
  }
  return Serve(argv[1], argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
}
