// Fuzz target: DDESUB fed sequences of request blocks against a peer server
// and a peer client (see ddesub_driver.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/byte_source.h"
#include "tests/fuzz/ddesub_driver.h"
#include "tests/fuzz/invariants.h"
#include "tests/fuzz/reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ruzid::fuzz;
  ResetAllModules();
  {
    SpanSource src(data, size);
    DdeSubDriver driver(src);
    driver.Run(4096);
    CheckDdeSub(driver.Tally());
  }
  ResetAllModules();
  return 0;
}
