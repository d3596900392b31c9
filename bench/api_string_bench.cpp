// The JSON string passes of an /api/convert request, on the 31 KB diagram
// the HTTP benchmark posts (argument 0) and on the 24 MiB generated diagram
// (argument 24): reading the request body (checking it and decoding its
// "data" string in place) and writing the reply (the converted XML as a JSON
// string). The body is rebuilt from a clean copy before each read, timed
// apart as the copy alone.
//
// The small diagram: $WENDLOW_SMALL_DIAGRAM, else the shared corpus beside
// the checkout (or beside its folder of worktrees).
// WENDLOW_PORTABLE_BLOCKS=1 measures the portable passes on a processor
// that has wider ones.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generated_diagram.h"
#include "bench/small_diagram.h"
#include "cmd/server/api_json.h"
#include "cmd/server/json_string_scan.h"
#include "cmd/server/wide_string_blocks.h"
#include "wendlow/wendlow.h"

namespace {

const bool portableBlocksOnly = [] {
  const char* portable = std::getenv("WENDLOW_PORTABLE_BLOCKS");
  if (portable == nullptr || std::string_view(portable) != "1") return false;
  wendlow::server::useWideStringBlocks(false);
  return true;
}();

// A request and its reply: {"data": <the diagram as a JSON string>}, of
// the HTTP benchmark's shape, and the XML the server sends back for it. The
// string is written as the server writes its own, safe for HTML: its "<",
// ">" and "&" come as \u escapes, which the HTTP benchmark's body leaves as
// they are.
struct Sample {
  std::string body;
  std::string xml;
};

Sample sampleOf(const std::string& diagram,
                const std::shared_ptr<const wendlow::TranslationTable>& table) {
  Sample sample;
  if (diagram.empty()) return sample;
  sample.body = "{\"data\":";
  wendlow::server::appendJsonString(sample.body, diagram);
  sample.body += "}";
  auto result = wendlow::Convert(diagram, wendlow::ConvertOptions{table, false});
  if (result) sample.xml = std::move(result->xml);
  return sample;
}

// The small diagram with the shipped table; the large one with none, as the
// HTTP benchmark's server converts it.
const Sample& sample(benchmark::State& state) {
  static const Sample small = [] {
    auto table = wendlow::LoadTranslationTable(std::string(WENDLOW_SOURCE_DIR) +
                                               "/data/gliffyTranslation.properties");
    return table ? sampleOf(wendlow::bench::smallDiagram(), *table) : Sample{};
  }();
  if (state.range(0) == 0) return small;
  static const Sample large =
      sampleOf(wendlow::bench::generatedDiagram(size_t{24} << 20), wendlow::NoTranslationTable());
  return large;
}

bool ready(benchmark::State& state) {
  if (portableBlocksOnly) state.SetLabel("portable blocks");
  if (!sample(state).body.empty() && !sample(state).xml.empty()) return true;
  state.SkipWithError("no diagram or no reply: set WENDLOW_SMALL_DIAGRAM");
  return false;
}

void repeated(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(24);
  b->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

void BM_BodyCopy(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& body = sample(state).body;
  std::string held;
  for (auto _ : state) {
    held.assign(body);
    benchmark::DoNotOptimize(held.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_BodyCopy)->Apply(repeated);

void BM_FindStringEnd(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& body = sample(state).body;
  const size_t open = body.find('"', 7);
  for (auto _ : state) {
    auto end = wendlow::server::findStringEnd(body, open);
    benchmark::DoNotOptimize(end);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_FindStringEnd)->Apply(repeated);

void BM_DecodeInPlace(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& body = sample(state).body;
  const size_t open = body.find('"', 7);
  const size_t end = body.size() - 1;
  std::string held, spill;
  for (auto _ : state) {
    held.assign(body);
    auto data = wendlow::server::decodeStringInPlace(held, open, end, spill);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeInPlace)->Apply(repeated);

void BM_ReadApiDataInPlace(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& body = sample(state).body;
  std::string held, spill;
  for (auto _ : state) {
    held.assign(body);
    auto request = wendlow::server::readApiDataInPlace(held, spill);
    if (!request) {
      state.SkipWithError(request.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(request->Data.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ReadApiDataInPlace)->Apply(repeated);

void BM_EncodeApiResponse(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& xml = sample(state).xml;
  // The reply takes the request's body as its buffer, as the server's does.
  const size_t bodySize = sample(state).body.size();
  std::string buffer;
  for (auto _ : state) {
    wendlow::server::apiResponse response{xml, {}};
    buffer.reserve(bodySize);
    std::string out = wendlow::server::encodeApiResponse(std::move(response), std::move(buffer));
    benchmark::DoNotOptimize(out.data());
    buffer = std::move(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_EncodeApiResponse)->Apply(repeated);

void BM_ReplyXmlCopy(benchmark::State& state) {
  if (!ready(state)) return;
  const std::string& xml = sample(state).xml;
  for (auto _ : state) {
    std::string copy = xml;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_ReplyXmlCopy)->Apply(repeated);

}  // namespace
