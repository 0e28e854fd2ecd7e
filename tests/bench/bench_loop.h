// The measured loop of every pair benchmark. Timed, it is the benchmark's
// own loop. Counted (MeasureInstructions), each benchmark runs once: 50
// steps of warm-up, then 2000 steps with callgrind collecting, and the
// counts are dumped under the benchmark's name, for tests/bench/run.sh to
// divide by kCountedSteps. Outside valgrind the client requests do nothing.
#ifndef RUZID_TESTS_BENCH_BENCH_LOOP_H_
#define RUZID_TESTS_BENCH_BENCH_LOOP_H_

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <string>

namespace ruzid::bench {

inline constexpr int kWarmUpSteps = 50;
inline constexpr int kCountedSteps = 2000;

// Whether this run counts instructions instead of timing.
inline bool& MeasureInstructions() {
  static bool counting = false;
  return counting;
}

// The name of the benchmark running, under which its counts are dumped.
inline std::string& RunningBenchmark() {
  static std::string name;
  return name;
}

// Runs step as the measured loop of state, stopping when a step reports an
// error on state.
template <typename Step>
void MeasureLoop(benchmark::State& state, Step step) {
  if (!MeasureInstructions()) {
    for (auto _ : state) {
      step();
      if (state.error_occurred()) break;
    }
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kWarmUpSteps && !state.error_occurred(); ++i) step();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < kCountedSteps && !state.error_occurred(); ++i) step();
    CALLGRIND_TOGGLE_COLLECT;
    if (!state.error_occurred()) CALLGRIND_DUMP_STATS_AT(RunningBenchmark().c_str());
  }
}

}  // namespace ruzid::bench

#endif  // RUZID_TESTS_BENCH_BENCH_LOOP_H_
