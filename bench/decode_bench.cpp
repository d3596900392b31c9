// Decoding the generated diagram into records at 1, 10, 24 and 100 MiB,
// beside a bare simdjson DOM parse of the same text (warm parser, reused)
// as the floor. The decode runs as a conversion calls it: once on a text
// with no readable bytes after it (so the text is copied, and so are the
// records' texts), once in place on a text followed by spare bytes, which
// the records point into. Each iteration also frees the records.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/parse_anchor.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/models/objects_array_scan.h"
#include "wendlow/models/parallel_decoder.h"

namespace {

using wendlow::bench::BM_SimdjsonParse;
using wendlow::bench::documentOf;

// Also reports the records' size over the text's (the arena's blocks; the
// few lists of the stage and its layers on the heap are left out).
void decode(benchmark::State& state, std::string_view json, size_t readableAfter,
            wendlow::TextLifetime lifetime) {
  size_t recordBytes = 0;
  for (auto _ : state) {
    auto diagram = wendlow::DecodeDiagram(json, readableAfter, lifetime);
    if (!diagram) {
      state.SkipWithError(diagram.error().message.c_str());
      return;
    }
    recordBytes = diagram->records.bytes();
    benchmark::DoNotOptimize(diagram->stage.Objects.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
  state.counters["records_per_byte"] =
      static_cast<double>(recordBytes) / static_cast<double>(json.size());
}

void BM_Decode(benchmark::State& state) {
  decode(state, documentOf(state.range(0)), 0, wendlow::TextLifetime::Shorter);
}

// In place, and with the records pointing into the text, as a conversion
// decodes a text handed to the service.
void BM_DecodeInPlace(benchmark::State& state) {
  const std::string& json = documentOf(state.range(0));
  const std::string held = json + std::string(simdjson::SIMDJSON_PADDING, ' ');
  decode(state, std::string_view(held).substr(0, json.size()), simdjson::SIMDJSON_PADDING,
         wendlow::TextLifetime::OutlivesRecords);
}

// The scan that finds where a large text's objects arrays may be cut,
// alone, split as the decoder splits it, and on one thread.
void findObjectsArrays(benchmark::State& state, unsigned threads) {
  constexpr size_t kPieceBytes = size_t{128} << 10;
  const std::string& json = documentOf(state.range(0));
  const wendlow::DecodingSplit split = wendlow::DecodingSplitFor(json.size());
  const wendlow::ScanSplit scanSplit{threads == 0 ? split.threads : threads, 0};
  size_t cuts = 0;
  for (auto _ : state) {
    const auto arrays = wendlow::FindObjectsArrays(json, kPieceBytes, scanSplit);
    cuts = arrays.empty() ? 0 : arrays[0].cuts.size();
    benchmark::DoNotOptimize(cuts);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
  state.counters["cuts"] = static_cast<double>(cuts);
}

void BM_FindObjectsArrays(benchmark::State& state) { findObjectsArrays(state, 0); }
void BM_FindObjectsArraysOneThread(benchmark::State& state) { findObjectsArrays(state, 1); }

// Five short repetitions of each, and the fastest of them, which a busy
// machine disturbs least.
void sizes(benchmark::internal::Benchmark* b) {
  for (int64_t mib : {1, 10, 24, 100}) b->Arg(mib);
  b->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_SimdjsonParse)->Apply(sizes);
BENCHMARK(BM_FindObjectsArrays)->Apply(sizes);
BENCHMARK(BM_FindObjectsArraysOneThread)->Apply(sizes);
BENCHMARK(BM_Decode)->Apply(sizes);
BENCHMARK(BM_DecodeInPlace)->Apply(sizes);

}  // namespace
