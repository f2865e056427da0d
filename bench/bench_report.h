// Runs the registered benchmarks and prints, after Google Benchmark's own
// table, each named case as a ratio to its floor (a benchmark of the same
// run). Ratios use CPU time per iteration, or wall-clock time for
// benchmarks that ask for real time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quality {

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the figures are copied into documents.
  CollectingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  // With repetitions, the median stands for a benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && (run.run_type != Run::RT_Iteration || run.iterations == 0)) {
        continue;
      }
      const std::string name = run.run_name.str();
      const bool realTime =
          name.size() > 10 && name.compare(name.size() - 10, 10, "/real_time") == 0;
      const double time = realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      nanoseconds_[name] = time * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& counter : run.counters) {
        counters_[name][counter.first] = counter.second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool Has(const std::string& name) const { return nanoseconds_.count(name) != 0; }
  double Nanoseconds(const std::string& name) const {
    const auto found = nanoseconds_.find(name);
    return found != nanoseconds_.end() ? found->second : 0.0;
  }
  double Counter(const std::string& name, const std::string& counter) const {
    const auto found = counters_.find(name);
    if (found == counters_.end()) {
      return 0.0;
    }
    const auto value = found->second.find(counter);
    return value != found->second.end() ? value->second : 0.0;
  }

 private:
  std::map<std::string, double> nanoseconds_;
  std::map<std::string, std::map<std::string, double>> counters_;
};

// Runs the benchmarks that the command line selects, collecting their
// times; false (after saying so) on an argument it does not know.
inline bool RunBenchmarks(int* argc, char** argv, CollectingReporter* reporter) {
  benchmark::Initialize(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(*argc, argv)) {
    return false;
  }
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return true;
}

// The heading of the ratio table, in PrintRatio's columns.
inline void PrintRatioHeading() {
  std::printf("\n%-44s %13s  %13s  %8s\n", "case / floor", "case", "floor", "ratio");
}

// One line of the ratio table: case / floor.
inline void PrintRatio(const CollectingReporter& r, const std::string& label,
                       const std::string& name, const std::string& floor, double target = 0.0) {
  if (!r.Has(name) || !r.Has(floor)) {
    return;
  }
  const double ratio = r.Nanoseconds(name) / r.Nanoseconds(floor);
  std::printf("%-44s %10.1f ns  %10.1f ns  %7.2fx", label.c_str(), r.Nanoseconds(name),
              r.Nanoseconds(floor), ratio);
  if (target > 0.0) {
    std::printf("   (target <= %.1fx: %s)", target, ratio <= target ? "met" : "MISSED");
  }
  std::printf("\n");
}

}  // namespace quality
