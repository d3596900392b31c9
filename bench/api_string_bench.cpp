// The two JSON string passes of a small /api/convert request, on the 31 KB
// diagram the HTTP benchmark posts: reading the request body (checking it
// and decoding its "data" string in place) and writing the reply (the
// converted XML as a JSON string). The body is rebuilt from a clean copy
// before each read, timed apart as the copy alone.
//
// The diagram: $WENDLOW_SMALL_DIAGRAM, else the shared corpus beside the
// checkout (or beside its folder of worktrees).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/small_diagram.h"
#include "cmd/server/api_json.h"
#include "cmd/server/json_string_scan.h"
#include "wendlow/wendlow.h"

namespace {

const std::string& diagram() { return wendlow::bench::smallDiagram(); }

// {"data": <the diagram as a JSON string>}, as the HTTP benchmark posts it.
const std::string& body() {
  static const std::string text = [] {
    std::string b = "{\"data\":";
    wendlow::server::appendJsonString(b, diagram());
    b += "}";
    return b;
  }();
  return text;
}

// The XML the server sends back for the diagram, with the shipped table.
const std::string& reply() {
  static const std::string xml = [] {
    auto table = wendlow::LoadTranslationTable(std::string(WENDLOW_SOURCE_DIR) +
                                               "/data/gliffyTranslation.properties");
    if (!table) return std::string();
    auto result = wendlow::Convert(diagram(), wendlow::ConvertOptions{*table, false});
    return result ? result->xml : std::string();
  }();
  return xml;
}

bool ready(benchmark::State& state) {
  if (!diagram().empty() && !reply().empty()) return true;
  state.SkipWithError("no diagram or no reply: set WENDLOW_SMALL_DIAGRAM");
  return false;
}

void repeated(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void BM_BodyCopy(benchmark::State& state) {
  if (!ready(state)) return;
  std::string held;
  for (auto _ : state) {
    held.assign(body());
    benchmark::DoNotOptimize(held.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_BodyCopy)->Apply(repeated);

void BM_FindStringEnd(benchmark::State& state) {
  if (!ready(state)) return;
  const size_t open = body().find('"', 7);
  for (auto _ : state) {
    auto end = wendlow::server::findStringEnd(body(), open);
    benchmark::DoNotOptimize(end);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_FindStringEnd)->Apply(repeated);

void BM_DecodeInPlace(benchmark::State& state) {
  if (!ready(state)) return;
  const size_t open = body().find('"', 7);
  const size_t end = body().size() - 1;
  std::string held, spill;
  for (auto _ : state) {
    held.assign(body());
    auto data = wendlow::server::decodeStringInPlace(held, open, end, spill);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_DecodeInPlace)->Apply(repeated);

void BM_ReadApiDataInPlace(benchmark::State& state) {
  if (!ready(state)) return;
  std::string held, spill;
  for (auto _ : state) {
    held.assign(body());
    auto request = wendlow::server::readApiDataInPlace(held, spill);
    if (!request) {
      state.SkipWithError(request.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(request->Data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body().size()));
}
BENCHMARK(BM_ReadApiDataInPlace)->Apply(repeated);

void BM_EncodeApiResponse(benchmark::State& state) {
  if (!ready(state)) return;
  std::string buffer;
  for (auto _ : state) {
    wendlow::server::apiResponse response{reply(), {}};
    std::string out = wendlow::server::encodeApiResponse(std::move(response), std::move(buffer));
    benchmark::DoNotOptimize(out.data());
    buffer = std::move(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply().size()));
}
BENCHMARK(BM_EncodeApiResponse)->Apply(repeated);

void BM_ReplyXmlCopy(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    std::string copy = reply();
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply().size()));
}
BENCHMARK(BM_ReplyXmlCopy)->Apply(repeated);

}  // namespace
