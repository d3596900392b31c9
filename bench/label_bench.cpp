// Label HTML rewriting (GliffyText::postDeserialize) from 16 KiB to 1 MiB:
// the time must grow linearly with the size of the HTML.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "wendlow/models/gliffy_text.h"
#include "wendlow/models/record_arena.h"

namespace {

std::string repeat(std::string_view unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// The typical label: aligned paragraphs of styled, partly nested spans, one per line.
std::string paragraphs(size_t bytes) {
  return repeat(
      "<p style=\"text-align: center;\"><span style=\"font-size: 12px; font-family: Arial;\">"
      "<span style=\"color: rgb(0, 0, 0);\">Label text</span></span></p>\n",
      bytes);
}

// Everything on one line, the declaration last: the alignment pattern's
// leading `.*` has to cover the whole text.
std::string oneLine(size_t bytes) {
  return repeat("<span style=\"font-size: 12px;\">word</span> <p>x</p> ", bytes) +
         "<p style=\"text-align: right;\">end</p>";
}

template <std::string (*Make)(size_t)>
void BM_PostDeserialize(benchmark::State& state) {
  const std::string html = Make(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Each run's texts go with its scope instead of piling up on the thread.
    const wendlow::RecordArena::Scope scope;
    wendlow::GliffyText text;
    text.HTML = html;  // a copy per run: the rewrite replaces it
    text.postDeserialize();
    benchmark::DoNotOptimize(text.HTML.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(html.size()));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_PostDeserialize<paragraphs>)
    ->Name("PostDeserialize/paragraphs")
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PostDeserialize<oneLine>)
    ->Name("PostDeserialize/one_line")
    ->RangeMultiplier(4)
    ->Range(16 << 10, 1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace
