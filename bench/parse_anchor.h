#pragma once

// What the conversion benchmarks share: the generated document of each size,
// made once, and a bare simdjson DOM parse of it, the floor they are
// measured against.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "bench/generated_diagram.h"

namespace wendlow::bench {

inline const std::string& documentOf(int64_t mib) {
  static std::map<int64_t, std::string> documents;
  auto [it, fresh] = documents.try_emplace(mib);
  if (fresh) it->second = generatedDiagram(static_cast<size_t>(mib * (int64_t{1} << 20)));
  return it->second;
}

// A bare simdjson DOM parse of `text`, over and over; the parser is kept
// between runs, as a warm one is.
inline void parseRepeatedly(benchmark::State& state, std::string_view text) {
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson rejects the document");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(padded.size()));
}

// BM_SimdjsonParse/<MiB>: the floor of the generated document of that size.
inline void BM_SimdjsonParse(benchmark::State& state) {
  parseRepeatedly(state, documentOf(state.range(0)));
}

}  // namespace wendlow::bench
