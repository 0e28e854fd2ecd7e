// Timing for both benchmark processes: the performance counter and the one
// line each measure prints.
#ifndef RUZID_TESTS_BENCH_WINE_BENCH_TIMING_H_
#define RUZID_TESTS_BENCH_WINE_BENCH_TIMING_H_

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace ruzid::wine::bench {

inline LONGLONG Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

inline double MicrosecondsPerTick() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return 1e6 / static_cast<double>(f.QuadPart);
}

// Prints "wbench SIDE OPERATION MEDIAN_US MEAN_US SAMPLES"; nothing for no
// samples.
inline void PrintMeasure(const char* side, const char* operation, std::vector<double> us) {
  if (us.empty()) return;
  const double mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
  const auto middle = us.begin() + static_cast<std::ptrdiff_t>(us.size() / 2);
  std::nth_element(us.begin(), middle, us.end());
  std::printf("wbench %s %s %.2f %.2f %zu\n", side, operation, *middle, mean, us.size());
  std::fflush(stdout);
}

}  // namespace ruzid::wine::bench

#endif  // RUZID_TESTS_BENCH_WINE_BENCH_TIMING_H_
