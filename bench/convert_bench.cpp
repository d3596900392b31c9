// Whole conversions: a generated diagram of shapes with labels and lines
// glued between them, from about 100 KB up to the 10 MiB upload limit.

#include <benchmark/benchmark.h>

#include <string>

#include "wendlow/wendlow.h"

namespace {

std::string shape(int id, double x, double y) {
  std::string n = std::to_string(id);
  return R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) +
         R"(,"rotation":0,"id":)" + n +
         R"(,"uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","width":120,"height":60,)"
         R"("order":)" +
         n +
         R"(,"graphic":{"type":"Shape","Shape":{"tid":"com.gliffy.stencil.rectangle.basic_v1",)"
         R"("strokeWidth":2,"strokeColor":"#333333","fillColor":"#FFFFFF","gradient":false,)"
         R"("dropShadow":false,"state":0,"shadowX":0,"shadowY":0,"opacity":1}},"children":[)"
         R"({"x":2,"y":0,"rotation":0,"id":)" +
         std::to_string(id + 1) +
         R"(,"width":116,"height":14,"order":"auto","graphic":{"type":"Text","Text":{)"
         R"("valign":"middle","overflow":"none","vposition":"none","hposition":"none",)"
         R"("html":"<p style=\"text-align:center;\"><span style=\"font-size: 12px; )"
         R"(font-family: Arial; color: rgb(0, 0, 0);\">Shape )" +
         n +
         R"(</span></p>","paddingLeft":2,"paddingRight":2,"paddingBottom":2,"paddingTop":2}}}]})";
}

std::string line(int id, int from, int to) {
  return R"({"x":0,"y":0,"rotation":0,"id":)" + std::to_string(id) +
         R"(,"uid":"com.gliffy.shape.basic.basic_v1.default.line","width":100,"height":100,)"
         R"("order":)" +
         std::to_string(id) +
         R"(,"graphic":{"type":"Line","Line":{"strokeWidth":2,"strokeColor":"#000000",)"
         R"("fillColor":"none","dashStyle":null,"startArrow":0,"endArrow":1,)"
         R"("interpolationType":"linear","cornerRadius":null,"controlPath":[[10,20],[60,20],[60,90]]}},)"
         R"("children":[],"constraints":{"constraints":[],"startConstraint":{"type":"StartPositionConstraint",)"
         R"("StartPositionConstraint":{"nodeId":)" +
         std::to_string(from) +
         R"(,"py":0.5,"px":1}},"endConstraint":{"type":"EndPositionConstraint","EndPositionConstraint":)"
         R"({"nodeId":)" +
         std::to_string(to) + R"(,"py":0,"px":0.5}}}})";
}

std::string diagram(size_t targetBytes) {
  std::string objects;
  int id = 0;
  while (objects.size() < targetBytes) {
    if (!objects.empty()) objects += ',';
    objects += shape(id, (id % 100) * 150.0, (id / 100) * 90.0);
    if (id >= 3) objects += ',' + line(id + 2, id - 3, id);
    id += 3;
  }
  return R"({"contentType":"application/gliffy+json","version":"1.3","stage":{"background":"#FFFFFF",)"
         R"("width":2000,"height":2000,"objects":[)" +
         objects +
         R"(],"layers":[{"guid":"L","order":0,"name":"Layer 0","active":true,"locked":false,"visible":true,"nodeIndex":0}]}})";
}

void BM_Convert(benchmark::State& state) {
  const std::string json = diagram(static_cast<size_t>(state.range(0)));
  size_t outBytes = 0;
  for (auto _ : state) {
    auto result = wendlow::Convert(json);
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      return;
    }
    outBytes = result->xml.size();
    benchmark::DoNotOptimize(outBytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(json.size()));
  state.counters["in_bytes"] = static_cast<double>(json.size());
  state.counters["out_bytes"] = static_cast<double>(outBytes);
}
BENCHMARK(BM_Convert)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
