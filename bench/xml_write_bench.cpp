// Writing the mxfile text alone: the generated diagram of 1, 3, 10, 24 and
// 100 MiB and the 31 KB real diagram are converted once, then their XML is
// written over and over into a fresh text each time, as a conversion does.
// The 31 KB and 1 MiB diagrams are written on one thread, the larger ones
// on several (3 MiB is just above where that starts).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/parse_anchor.h"
#include "bench/small_diagram.h"
#include "wendlow/converter/gliffy_diagram_converter.h"

namespace {

using Converter = std::unique_ptr<wendlow::GliffyDiagramConverter>;

// The converted diagram of each size (0: the small diagram), kept for all runs.
wendlow::GliffyDiagramConverter* converted(int64_t mib) {
  static std::vector<std::pair<int64_t, Converter>> done;
  for (auto& [size, converter] : done) {
    if (size == mib) return converter.get();
  }
  const std::string& text =
      mib == 0 ? wendlow::bench::smallDiagram() : wendlow::bench::documentOf(mib);
  auto converter = wendlow::NewGliffyDiagramConverter(text);
  if (!converter) return nullptr;
  (*converter)->releaseObjects();
  return done.emplace_back(mib, std::move(*converter)).second.get();
}

void BM_GraphXML(benchmark::State& state) {
  wendlow::GliffyDiagramConverter* converter = converted(state.range(0));
  if (converter == nullptr) {
    state.SkipWithError("the diagram does not convert");
    return;
  }
  size_t outBytes = 0;
  for (auto _ : state) {
    auto xml = converter->GraphXML();
    if (!xml) {
      state.SkipWithError(xml.error().message.c_str());
      return;
    }
    outBytes = xml->size();
    benchmark::DoNotOptimize(xml->data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(outBytes));
  state.counters["out_bytes"] = static_cast<double>(outBytes);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t mib : {0, 1, 3, 10, 24, 100}) b->Arg(mib);
  b->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(3);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_GraphXML)->Apply(sizes);

}  // namespace
