// The engine's own cost per DDE operation between two in-process instances.
#include <benchmark/benchmark.h>

#include <cstring>

#include "ruzid/dde.h"

namespace {

// Measures requests, pokes, advise deliveries and string handle churn by running a DDE server and
// client in one process. Each benchmark builds a Pair, which resets the engine and connects the
// two instances; transactions then reach serverCallback, and advised data comes back through
// clientCallback. The instance ids are globals because the server callback needs its own id to
// create data handles.
DWORD server = 0;
DWORD client = 0;
BYTE value[] = "123.45";

HDDEDATA CALLBACK serverCallback(UINT type, UINT fmt, HCONV, HSZ, HSZ item, HDDEDATA, ULONG_PTR,
                                 ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
      // Sends sizeof value, 7 bytes with the terminating NUL, so it fits the 16-byte buffers of
      // the readers. Returning the handle hands it over to DDEML, so it is not freed here.
      return DdeCreateDataHandle(server, value, sizeof value, 0, item, fmt, 0);
    case XTYP_POKE:
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    default:
      return nullptr;
  }
}

HDDEDATA CALLBACK clientCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA hdata, ULONG_PTR,
                                 ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    BYTE out[16];
    DdeGetData(hdata, out, sizeof out, 0);
    benchmark::DoNotOptimize(out);
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

// A server on "Svc", a client conversation on "Topic" and the item "Item".
struct Pair {
  HCONV conv = nullptr;
  HSZ item = nullptr;
  HSZ topic = nullptr;

  Pair() {
    ddeml_reset();
    // DdeInitializeA takes a nonzero id as a request to reinitialize that instance, so ids left by
    // an earlier Pair must be cleared.
    server = client = 0;
    DdeInitializeA(&server, serverCallback, 0, 0);
    DdeInitializeA(&client, clientCallback, APPCMD_CLIENTONLY, 0);
    const HSZ svc = DdeCreateStringHandleA(server, "Svc", CP_WINANSI);
    // The service must be registered before DdeConnect looks for it.
    DdeNameService(server, svc, nullptr, DNS_REGISTER);
    topic = DdeCreateStringHandleA(server, "Topic", CP_WINANSI);
    item = DdeCreateStringHandleA(client, "Item", CP_WINANSI);
    conv = DdeConnect(client, svc, topic, nullptr);
    ddeml_pump();
  }
  ~Pair() { ddeml_reset(); }
};

void RequestRoundTrip(benchmark::State& state) {
  Pair pair;
  BYTE out[16];
  for (auto _ : state) {
    const HDDEDATA h = DdeClientTransaction(nullptr, 0, pair.conv, pair.item, CF_TEXT, XTYP_REQUEST,
                                            10000, nullptr);
    DdeGetData(h, out, sizeof out, 0);
    // The client owns the handle a synchronous request returns; without this free, every iteration
    // would leave one behind.
    DdeFreeDataHandle(h);
  }
  benchmark::DoNotOptimize(out);
}
BENCHMARK(RequestRoundTrip);

void PokeRoundTrip(benchmark::State& state) {
  Pair pair;
  for (auto _ : state)
    benchmark::DoNotOptimize(DdeClientTransaction(value, sizeof value, pair.conv, pair.item,
                                                  CF_TEXT, XTYP_POKE, 10000, nullptr));
}
BENCHMARK(PokeRoundTrip);

void AdviseDelivery(benchmark::State& state) {
  Pair pair;
  // Without XTYPF_NODATA this is a hot link, so updates carry the value itself.
  DdeClientTransaction(nullptr, 0, pair.conv, pair.item, CF_TEXT, XTYP_ADVSTART, 10000, nullptr);
  for (auto _ : state) {
    DdePostAdvise(server, pair.topic, pair.item);
    // Pumping inside the loop keeps delivery to clientCallback in the measured time.
    ddeml_pump();
  }
}
BENCHMARK(AdviseDelivery);

void StringHandleCreateFree(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) {
    const HSZ h = DdeCreateStringHandleA(client, "Some.Item.Name", CP_WINANSI);
    DdeFreeStringHandle(client, h);
  }
}
BENCHMARK(StringHandleCreateFree);

}  // namespace

BENCHMARK_MAIN();
