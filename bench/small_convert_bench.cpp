// The fixed costs of one small conversion: a real 31 KB diagram (the one the
// HTTP benchmark posts) decoded and converted over and over, beside a warm
// simdjson DOM parse of the same text. The conversions run as the server
// runs them: the text followed by spare readable bytes, with the shipped
// table, with no table, and with the table looked up in the working
// directory (where none is found).
//
// The diagram: $WENDLOW_SMALL_DIAGRAM, else the shared corpus beside the
// checkout (or beside its folder of worktrees).

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/parse_anchor.h"
#include "bench/small_diagram.h"
#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/wendlow.h"

namespace {

const std::string& diagram() { return wendlow::bench::smallDiagram(); }

// The diagram followed by spare bytes, as it stands in a request body.
struct HeldText {
  std::string buffer;
  std::string_view text;
  size_t readableAfter;
};
const HeldText& held() {
  static const HeldText text = [] {
    HeldText h;
    h.buffer = diagram() + std::string(simdjson::SIMDJSON_PADDING, ' ');
    h.text = std::string_view(h.buffer).substr(0, diagram().size());
    h.readableAfter = simdjson::SIMDJSON_PADDING;
    return h;
  }();
  return text;
}

bool haveDiagram(benchmark::State& state) {
  if (!diagram().empty()) return true;
  state.SkipWithError("no diagram: set WENDLOW_SMALL_DIAGRAM");
  return false;
}

// Five short repetitions of each, and the fastest of them, which a busy
// machine disturbs least.
void repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void BM_SmallSimdjsonParse(benchmark::State& state) {
  if (haveDiagram(state)) wendlow::bench::parseRepeatedly(state, diagram());
}
BENCHMARK(BM_SmallSimdjsonParse)->Apply(repeated);

// The records copy their long texts, or, as a conversion decodes, point
// into the text, which outlives them.
void BM_SmallDecode(benchmark::State& state) {
  if (!haveDiagram(state)) return;
  const auto lifetime = static_cast<wendlow::TextLifetime>(state.range(0));
  for (auto _ : state) {
    auto decoded = wendlow::DecodeDiagram(held().text, held().readableAfter, lifetime);
    if (!decoded) {
      state.SkipWithError(decoded.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(decoded->stage.Objects.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(diagram().size()));
}
BENCHMARK(BM_SmallDecode)
    ->ArgName("outliving")
    ->Arg(static_cast<int>(wendlow::TextLifetime::Shorter))
    ->Arg(static_cast<int>(wendlow::TextLifetime::OutlivesRecords))
    ->Apply(repeated);

// The converting step alone: the decoded document turned into cells, without
// a table. Decoding before each conversion and freeing after it are not
// timed (pausing the clock costs a little time of its own).
void BM_SmallConvertingStep(benchmark::State& state) {
  if (!haveDiagram(state)) return;
  const auto table = wendlow::NoTranslationTable();
  for (auto _ : state) {
    state.PauseTiming();
    auto decoded = wendlow::DecodeDiagram(held().text, held().readableAfter);
    if (!decoded) {
      state.SkipWithError(decoded.error().message.c_str());
      return;
    }
    state.ResumeTiming();
    auto converter = wendlow::NewGliffyDiagramConverter(std::move(*decoded), table, 0);
    benchmark::DoNotOptimize(converter.get());
    state.PauseTiming();
    converter.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SmallConvertingStep)->Apply(repeated);

enum class Table { None, Shipped, LookedUp };

void BM_SmallConvert(benchmark::State& state) {
  if (!haveDiagram(state)) return;
  wendlow::ConvertOptions options;
  options.readableAfterText = held().readableAfter;
  switch (static_cast<Table>(state.range(0))) {
    case Table::None: options.table = wendlow::NoTranslationTable(); break;
    case Table::Shipped: {
      auto table = wendlow::LoadTranslationTable(std::string(WENDLOW_SOURCE_DIR) +
                                                 "/data/gliffyTranslation.properties");
      if (!table) {
        state.SkipWithError(table.error().message.c_str());
        return;
      }
      options.table = *table;
      break;
    }
    case Table::LookedUp: break;  // null: looked up anew by each conversion
  }
  for (auto _ : state) {
    auto result = wendlow::Convert(held().text, options);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(result->xml.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(diagram().size()));
}
BENCHMARK(BM_SmallConvert)
    ->ArgName("table")
    ->Arg(static_cast<int>(Table::None))
    ->Arg(static_cast<int>(Table::Shipped))
    ->Arg(static_cast<int>(Table::LookedUp))
    ->Apply(repeated);

}  // namespace
