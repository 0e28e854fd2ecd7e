// Fuzz target: RUZID fed sequences of requests from two forms, with peers on
// both sides and a hostile host (see bridge_driver.h).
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
    BridgeDriver driver(input.driver, BridgeMix::kForms);
    driver.SetHostTiming(&input.hostTiming);
    driver.Run(2048);
    driver.CloseDown();
    driver.EndCheckingPeersHeardTheirEnds();
  }
  ResetAllModules();
  return 0;
}
