// Fuzz target: a hostile peer against a form's server and client conversations,
// and a hostile host calling back into the bridge (see bridge_driver.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/bridge_driver.h"
#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ruzid::fuzz;
  ResetAllModules();
  {
    BridgeInput input = SplitBridgeInput(data, size);
    BridgeDriver driver(input.driver, BridgeMix::kHostilePeer);
    driver.SetHostTiming(&input.hostTiming);
    driver.Run(2048);
    driver.CloseDown();
    driver.EndCheckingPeersHeardTheirEnds();
  }
  ResetAllModules();
  return 0;
}
