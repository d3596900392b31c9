// Whole conversions of the generated diagram at 1, 10, 24 and 100 MiB,
// beside a bare simdjson DOM parse of the same text as the floor. After the
// runs the in-process goals are printed as ratios against their anchors:
// conversion time over parse time at 24 MiB (goal: at most 3), and the
// per-MiB conversion time at 100 MiB over that at 10 MiB (goal: at most 1.10).

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/parse_anchor.h"
#include "wendlow/wendlow.h"

namespace {

constexpr int64_t kSizesMiB[] = {1, 10, 24, 100};

using wendlow::bench::BM_SimdjsonParse;
using wendlow::bench::documentOf;

void BM_Convert(benchmark::State& state) {
  const std::string& json = documentOf(state.range(0));
  wendlow::ConvertOptions options;
  options.table = wendlow::NoTranslationTable();
  size_t outBytes = 0;
  for (auto _ : state) {
    auto result = wendlow::Convert(json, options);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    outBytes = result->xml.size();
    benchmark::DoNotOptimize(outBytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
  state.counters["out_bytes"] = static_cast<double>(outBytes);
}

// Three repetitions of each; the goals take the fastest, which a busy
// machine disturbs least.
void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t mib : kSizesMiB) b->Arg(mib);
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_SimdjsonParse)->Apply(sizes);
BENCHMARK(BM_Convert)->Apply(sizes);

// Prints as the console does and keeps the fastest repetition's time per
// iteration (ms) of each benchmark and size.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        millis_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }
  }
  // Milliseconds per iteration of BM_<name> at <mib> MiB, or 0 when it did not run.
  double millis(const char* name, int64_t mib) const {
    auto it = millis_.find(std::string("BM_") + name + "/" + std::to_string(mib));
    return it == millis_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> millis_;
};

void printGoals(const GoalReporter& report) {
  std::printf("\nIn-process goals (same run, fastest of three repetitions):\n");
  std::printf("  %-8s %12s %12s %8s\n", "size", "parse ms", "convert ms", "ratio");
  for (int64_t mib : kSizesMiB) {
    const double parse = report.millis("SimdjsonParse", mib);
    const double convert = report.millis("Convert", mib);
    if (parse == 0 || convert == 0) continue;
    std::printf("  %3lld MiB  %12.1f %12.1f %8.2f\n", static_cast<long long>(mib), parse, convert,
                convert / parse);
  }
  const double parse24 = report.millis("SimdjsonParse", 24);
  const double convert24 = report.millis("Convert", 24);
  if (parse24 > 0 && convert24 > 0)
    std::printf("  goal 1 (in-process): convert/parse at 24 MiB = %.2f (goal <= 3)\n",
                convert24 / parse24);
  const double convert10 = report.millis("Convert", 10);
  const double convert100 = report.millis("Convert", 100);
  if (convert10 > 0 && convert100 > 0)
    std::printf("  goal 4 (in-process): per-MiB time 100 MiB / 10 MiB = %.3f (goal <= 1.10)\n",
                (convert100 / 100) / (convert10 / 10));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printGoals(reporter);
  benchmark::Shutdown();
  return 0;
}
