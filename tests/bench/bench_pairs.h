// Bridge benchmarks come in pairs: the bridge doing an operation and raw
// DDEML doing the same work in the same run. Only the ratios hold on a
// noisy machine, so the pairs are run with repetitions in random
// interleaving and compared by their medians.
//
// A benchmark is named "<side> <operation>|<others>|<names>", side being
// bridge or raw. PairsMain runs them, prints the usual table and then the
// pair table, and with --pairs_out=FILE writes the pairs as CSV rows:
//   operation,others,names,bridge_ns,raw_ns,ratio
//
// Scale points are pairs too, named "<side> scale <operation>|<n>": one
// operation at a size n (other conversations, advise links, value bytes).
// With --scale_out=FILE they are written as CSV rows
//   operation,n,bridge_ns,raw_ns
// each time divided by the point's units (the links of one "updt"), so that
// a flat cost shows as a flat column.
#ifndef RUZID_TESTS_BENCH_BENCH_PAIRS_H_
#define RUZID_TESTS_BENCH_BENCH_PAIRS_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/bench/bench_loop.h"

namespace ruzid::bench {

enum class Side { kBridge, kRaw };

inline const char* SideName(Side side) {
  return side == Side::kBridge ? "bridge" : "raw";
}

// The key of a pair: operation, other conversations open, item names.
inline std::string PairKey(std::string_view operation, int others, std::string_view names) {
  return std::string(operation) + "|" + std::to_string(others) + "|" + std::string(names);
}

// The keys of the pairs in the order they were registered.
inline std::vector<std::string>& PairKeys() {
  static std::vector<std::string> keys;
  return keys;
}

// Every benchmark registered, to be run once each when counting.
inline std::vector<benchmark::internal::Benchmark*>& Registered() {
  static std::vector<benchmark::internal::Benchmark*> all;
  return all;
}

// Registers one benchmark under name.
inline void RegisterNamed(const std::string& name, std::function<void(benchmark::State&)> body) {
  Registered().push_back(
      benchmark::RegisterBenchmark(name.c_str(), [name, body](benchmark::State& s) {
        RunningBenchmark() = name;
        body(s);
      }));
  Registered().back()->Unit(benchmark::kNanosecond);
}

// Registers one side of a pair.
inline void RegisterSide(Side side, const std::string& key,
                         std::function<void(benchmark::State&)> body) {
  if (side == Side::kBridge) PairKeys().push_back(key);
  RegisterNamed(std::string(SideName(side)) + " " + key, std::move(body));
}

// Registers the pair of an operation for one shape of its benchmarks.
template <typename Shape>
void RegisterPair(const std::string& key, const Shape& shape,
                  const std::function<void(benchmark::State&, Shape)>& bridge,
                  const std::function<void(benchmark::State&, Shape)>& raw) {
  RegisterSide(Side::kBridge, key, [bridge, shape](benchmark::State& s) { bridge(s, shape); });
  RegisterSide(Side::kRaw, key, [raw, shape](benchmark::State& s) { raw(s, shape); });
}

// A registered scale point.
struct ScalePoint {
  std::string operation;
  int n = 0;
  int units = 1;  // the time is divided by this
};

inline std::vector<ScalePoint>& ScalePoints() {
  static std::vector<ScalePoint> points;
  return points;
}

inline std::string ScaleKey(const ScalePoint& point) {
  return "scale " + point.operation + "|" + std::to_string(point.n);
}

// Registers both sides of a scale point.
template <typename Shape>
void RegisterScale(const ScalePoint& point, const Shape& shape,
                   const std::function<void(benchmark::State&, Shape)>& bridge,
                   const std::function<void(benchmark::State&, Shape)>& raw) {
  ScalePoints().push_back(point);
  const std::string key = ScaleKey(point);
  for (const Side side : {Side::kBridge, Side::kRaw}) {
    const auto& body = side == Side::kBridge ? bridge : raw;
    RegisterNamed(std::string(SideName(side)) + " " + key,
                  [body, shape](benchmark::State& s) { body(s, shape); });
  }
}

// Collects the median CPU time per iteration of every benchmark while the
// console reporter prints as usual.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

struct PairRow {
  std::string operation;
  std::string others;
  std::string names;
  double bridge = 0;
  double raw = 0;
};

inline std::vector<PairRow> CollectPairs(const std::map<std::string, double>& times) {
  std::vector<PairRow> rows;
  for (const std::string& key : PairKeys()) {
    const auto bridge = times.find("bridge " + key);
    if (bridge == times.end()) continue;
    const auto raw = times.find("raw " + key);
    if (raw == times.end()) continue;
    PairRow row;
    const size_t a = key.find('|');
    const size_t b = key.find('|', a + 1);
    row.operation = key.substr(0, a);
    row.others = key.substr(a + 1, b - a - 1);
    row.names = key.substr(b + 1);
    row.bridge = bridge->second;
    row.raw = raw->second;
    rows.push_back(row);
  }
  return rows;
}

inline void PrintPairs(const std::vector<PairRow>& rows, std::FILE* csv) {
  std::printf("\n%-28s %6s %6s %12s %12s %7s\n", "operation", "others", "names", "bridge ns",
              "raw ns", "ratio");
  for (const PairRow& r : rows) {
    const double ratio = r.bridge / r.raw;
    std::printf("%-28s %6s %6s %12.1f %12.1f %7.2f\n", r.operation.c_str(), r.others.c_str(),
                r.names.c_str(), r.bridge, r.raw, ratio);
    if (csv != nullptr) {
      std::fprintf(csv, "%s,%s,%s,%.1f,%.1f,%.3f\n", r.operation.c_str(), r.others.c_str(),
                   r.names.c_str(), r.bridge, r.raw, ratio);
    }
  }
}

// Prints the scale points measured and writes them to csv (may be null).
inline void PrintScale(const std::map<std::string, double>& times, std::FILE* csv) {
  if (ScalePoints().empty()) return;
  std::printf("\n%-28s %6s %12s %12s %7s\n", "operation (per unit)", "n", "bridge ns", "raw ns",
              "ratio");
  for (const ScalePoint& p : ScalePoints()) {
    const auto bridge = times.find("bridge " + ScaleKey(p));
    const auto raw = times.find("raw " + ScaleKey(p));
    if (bridge == times.end() || raw == times.end()) continue;
    const double b = bridge->second / p.units;
    const double r = raw->second / p.units;
    std::printf("%-28s %6d %12.1f %12.1f %7.2f\n", p.operation.c_str(), p.n, b, r, b / r);
    if (csv != nullptr) std::fprintf(csv, "%s,%d,%.1f,%.1f\n", p.operation.c_str(), p.n, b, r);
  }
}

// Opens `path` for writing; null when the path is empty. False when it
// cannot be written.
inline bool OpenOut(const std::string& path, std::FILE*& file) {
  file = nullptr;
  if (path.empty()) return true;
  file = std::fopen(path.c_str(), "w");
  if (file == nullptr) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return file != nullptr;
}

// The main of a pair benchmark. Without flags of its own it runs five
// repetitions of at least 0.1 s each, randomly interleaved, and reports
// their medians. With --instructions (run under callgrind with
// --collect-atstart=no) each benchmark runs once and dumps its counts
// instead (see MeasureLoop); no tables are written.
inline int PairsMain(int argc, char** argv) {
  std::string pairsOut;
  std::string scaleOut;
  std::vector<char*> args;
  bool tuned = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--pairs_out=", 0) == 0) {
      pairsOut = std::string(arg.substr(12));
      continue;
    }
    if (arg.rfind("--scale_out=", 0) == 0) {
      scaleOut = std::string(arg.substr(12));
      continue;
    }
    if (arg == "--instructions") {
      MeasureInstructions() = true;
      tuned = true;
      continue;
    }
    if (arg.rfind("--benchmark_repetitions", 0) == 0 || arg.rfind("--benchmark_min_time", 0) == 0)
      tuned = true;
    args.push_back(argv[i]);
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char minTime[] = "--benchmark_min_time=0.1";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!tuned) args.insert(args.begin() + 1, {repetitions, interleave, minTime, aggregates});
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (MeasureInstructions()) {
    for (benchmark::internal::Benchmark* b : Registered()) b->Iterations(1)->Repetitions(1);
  }
  PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (MeasureInstructions()) return 0;

  std::FILE* csv = nullptr;
  std::FILE* scale = nullptr;
  if (!OpenOut(pairsOut, csv) || !OpenOut(scaleOut, scale)) return 1;
  PrintPairs(CollectPairs(reporter.times()), csv);
  PrintScale(reporter.times(), scale);
  if (csv != nullptr) std::fclose(csv);
  if (scale != nullptr) std::fclose(scale);
  return 0;
}

}  // namespace ruzid::bench

#endif  // RUZID_TESTS_BENCH_BENCH_PAIRS_H_
