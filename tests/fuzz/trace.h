// Optional narration of what a driver does, for reading a failing input:
// set RUZID_FUZZ_TRACE=1 and run the target on that one input.
#ifndef RUZID_TESTS_FUZZ_TRACE_H_
#define RUZID_TESTS_FUZZ_TRACE_H_

#include <cstdio>
#include <cstdlib>

namespace ruzid::fuzz {

inline bool Tracing() {
  static const bool kOn = std::getenv("RUZID_FUZZ_TRACE") != nullptr;
  return kOn;
}

#define RUZID_FUZZ_TRACE(...)                                        \
  do {                                                               \
    if (::ruzid::fuzz::Tracing()) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

}  // namespace ruzid::fuzz

#endif  // RUZID_TESTS_FUZZ_TRACE_H_
