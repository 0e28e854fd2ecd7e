// The soak test: a long run of random operations over two forms, a peer
// server, a peer client and a hostile host, on one set of module states that
// is never reset. Every 1000 operations the invariants are checked; every
// round (10000 operations) ends by closing everything, checking that nothing
// outlives its conversation, and measuring the heap in use. The heap after
// the last round may not exceed the heap after the first 10% of the run by
// more than a small allowance.
//
//   soak [OPERATIONS [SEED]]   (default 1000000 and 1)
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ruzid/dde.h"
#include "tests/fuzz/bridge_driver.h"
#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/reset.h"

namespace {

constexpr unsigned long kRound = 10000;
constexpr unsigned long kCheckEvery = 1000;
// Allocator slack between two closed-down points: free lists, the engine's
// table capacities, a peer's value string.
constexpr size_t kAllowance = size_t{512} * 1024;

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ruzid::fuzz;
  const unsigned long operations = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const unsigned long rounds = std::max(1ul, operations / kRound);

  ResetAllModules();
  PrngSource src(seed);
  Accounting accounting = Accounting::kExact;
  std::vector<size_t> heap;
  const auto start = std::chrono::steady_clock::now();
  unsigned long done = 0;
  unsigned long checks = 0;
  for (unsigned long round = 0; round < rounds; ++round) {
    // Each round a new set of peers and a new host; the modules carry on.
    const BridgeMix mix = round % 3 == 2 ? BridgeMix::kHostilePeer : BridgeMix::kForms;
    {
      BridgeDriver driver(src, mix, accounting, /*ddemlFailures=*/false);
      for (unsigned long i = 1; i <= kRound; ++i) {
        driver.StepUnchecked();
        if (i % kCheckEvery == 0) {
          CheckBridge(driver.Tally());
          ++checks;
        }
      }
      done += kRound;
      driver.CloseDown();
      accounting = driver.Tally();
    }
    // The peers are gone too; what they posted is delivered.
    ddeml_pump();
    heap.push_back(HeapInUse());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const size_t first = heap[std::max(1ul, rounds / 10) - 1];
  const size_t last = heap.back();
  const size_t peak = *std::max_element(heap.begin(), heap.end());
  std::printf("soak: %lu operations (seed %llu) in %.1f s, %.0f operations/s\n", done,
              static_cast<unsigned long long>(seed), seconds, done / seconds);
  std::printf("soak: %lu invariant checks, %lu close-down checks, all held\n", checks, rounds);
  std::printf("soak: heap in use after closing all: %zu bytes at 10%%, %zu at the end, peak %zu\n",
              first, last, peak);
  ResetAllModules();
  std::printf("soak: heap in use once the engine and modules are reset: %zu bytes\n", HeapInUse());
  if (std::getenv("SOAK_VERBOSE") != nullptr) {
    for (size_t i = 0; i < heap.size(); ++i) std::printf("round %zu: %zu\n", i + 1, heap[i]);
  }
  if (first == 0) {
    std::printf("soak: this allocator reports no heap figures; memory not judged\n");
    return 0;
  }
  if (last > first + kAllowance) {
    std::printf("soak: FAILED: the heap grew by %zu bytes from 10%% to the end\n", last - first);
    return 1;
  }
  std::printf("soak: heap flat from 10%% to the end (%+lld bytes)\n",
              static_cast<long long>(last) - static_cast<long long>(first));
  return 0;
}
