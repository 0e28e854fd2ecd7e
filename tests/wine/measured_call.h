// Calls a function through a raw address with 32-bit arguments pushed as a
// compiler would, and reports how many argument bytes were still on the
// stack when it returned. A cdecl callee leaves all of them (the caller
// removes them); a stdcall callee leaves none. The stack pointer is put back
// afterwards either way, so a callee of the wrong convention is reported,
// not fatal.
#ifndef RUZID_TESTS_WINE_MEASURED_CALL_H_
#define RUZID_TESTS_WINE_MEASURED_CALL_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ruzid::wine {

struct MeasuredCall {
  uint32_t result = 0;  // EAX as the callee left it
  uint32_t bytesLeftOnStack = 0;
};

// Pushes args (the first ends up at the lowest address) and calls fn.
MeasuredCall CallMeasuringStack(const void* fn, const std::vector<uint32_t>& args);

}  // namespace ruzid::wine

#endif  // RUZID_TESTS_WINE_MEASURED_CALL_H_
