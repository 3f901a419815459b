/*
 * Runs the registered benchmarks through a console reporter that also remembers the real time of
 * the runs, then prints one line per requested pair. RunWithRatios looks both names up only after
 * the run has finished, so a benchmark filtered out on the command line makes its pair "not
 * measured". A missed goal is printed but leaves the exit status at 0.
 */
#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace vxbench {
namespace {

// Console output as usual, plus the real time per iteration of every run, by name.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as mean or median are left out. A later run of the same name replaces
      // the earlier one.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  const double* Find(const std::string& name) const {
    auto found = seconds_.find(name);
    return found == seconds_.end() ? nullptr : &found->second;
  }

 private:
  // The values are in each run's own time unit, so the two benchmarks of a pair must share a unit.
  std::map<std::string, double> seconds_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, std::initializer_list<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  if (ratios.size() > 0) std::printf("\nAgainst the anchors:\n");
  for (const Ratio& ratio : ratios) {
    const double* ours = reporter.Find(ratio.ours);
    const double* anchor = reporter.Find(ratio.anchor);
    if (ours == nullptr || anchor == nullptr || *ours <= 0) {
      std::printf("ratio %s / %s: not measured\n", ratio.ours.c_str(), ratio.anchor.c_str());
      continue;
    }
    // With the anchor at 30 and ours at 20 this is 1.50, which meets a goal of 0.75.
    const double value = *anchor / *ours;
    std::printf("ratio %s against %s: %.2f (goal %.2f) %s\n", ratio.ours.c_str(), ratio.anchor.c_str(), value,
                ratio.goal, value >= ratio.goal ? "met" : "MISSED");
  }
  return 0;
}

}  // namespace vxbench
