// Every page of a document drawn in pages against its default page alone:
// about 1 MiB of shapes spread over 1 to 64 pages. The text is decoded once
// for all pages, so every page costs about what its own share of the text does.

#include <benchmark/benchmark.h>

#include <string>

#include "wendlow/wendlow.h"

namespace {

// The label child takes id + 1, so a caller has to advance by at least 2 for ids to stay unique.
// Position follows from the id alone, 50 ids to a row: id 52 lands at x = 2 * 150 = 300, y = 1 *
// 90 = 90, with its label as 53.
std::string shape(int id) {
  const std::string n = std::to_string(id);
  return R"({"x":)" + std::to_string((id % 50) * 150) + R"(,"y":)" +
         std::to_string((id / 50) * 90) + R"(,"id":)" + n +
         R"(,"uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","width":120,"height":60,)"
         R"("order":)" +
         n +
         R"(,"graphic":{"type":"Shape","Shape":{"tid":"com.gliffy.stencil.rectangle.basic_v1",)"
         R"("strokeWidth":2,"strokeColor":"#333333","fillColor":"#FFFFFF","opacity":1}},)"
         R"("children":[{"x":2,"y":0,"id":)" +
         std::to_string(id + 1) +
         R"(,"width":116,"height":14,"order":"auto","graphic":{"type":"Text","Text":{)"
         R"("valign":"middle","overflow":"none","html":"<p style=\"text-align:center;\">)"
         R"(<span style=\"font-size: 12px;\">Shape )" +
         n + R"(</span></p>"}}}]})";
}

// `pages` must be at least 1, as it divides the total.
std::string pagedDocument(int pages, size_t totalBytes) {
  std::string json = R"({"contentType":"application/gliffy+json","stage":{},"pages":[)";
  // The share counts shapes and their commas, not the page wrapper: 1 MiB over 64 pages gives
  // 16384 bytes each.
  const size_t perPage = totalBytes / static_cast<size_t>(pages);
  // Kept outside the page loop so that ids run on from one page to the next and none repeats in
  // the document.
  int id = 0;
  for (int p = 0; p < pages; ++p) {
    if (p > 0) json += ',';
    json += R"({"id":"p)" + std::to_string(p) + R"(","title":"Page )" + std::to_string(p + 1) +
            R"(","scene":{"objects":[)";
    std::string objects;
    // The size is tested before a shape is added, so a page ends with a whole shape and may pass
    // its share by part of one.
    while (objects.size() < perPage) {
      if (!objects.empty()) objects += ',';
      objects += shape(id);
      id += 2;
    }
    json += objects + "]}}";
  }
  return json + "]}";
}

void BM_Pages(benchmark::State& state, bool allPages) {
  const std::string json = pagedDocument(static_cast<int>(state.range(0)), 1 << 20);
  wendlow::ConvertOptions options;
  // An explicit empty table keeps the lookup that a null one causes out of each timed conversion.
  options.table = wendlow::NoTranslationTable();
  options.allPages = allPages;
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
  // Both variants count the whole text, even when only the default page is drawn, so their byte
  // rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json.size()));
  state.counters["in_bytes"] = static_cast<double>(json.size());
  state.counters["out_bytes"] = static_cast<double>(outBytes);
}

void BM_DefaultPage(benchmark::State& state) { BM_Pages(state, false); }
void BM_AllPages(benchmark::State& state) { BM_Pages(state, true); }

BENCHMARK(BM_DefaultPage)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPages)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
