/*
 * Builds the JSON text of a diagram by joining strings, with nothing random, so a given size
 * yields the same text each time. A loop appends one labelled shape per round and, from the second
 * round on, a line gluing the previous shape to it, until the objects text reaches the target; the
 * stage and its single layer are then wrapped around it. The rounds share one id counter, which
 * also sets each shape's place, order and label.
 */
#pragma once

// A generated diagram of shapes with labels and lines glued between them,
// as large as asked for: the input of the conversion benchmarks.

#include <cstddef>
#include <string>

namespace wendlow::bench {

namespace generated {

// Uses two ids, `id` for the shape and id + 1 for its label child. The coordinates are written
// with six decimals, as std::to_string does for a double: 150.0 becomes 150.000000.
inline std::string shape(int id, double x, double y) {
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

// The constraints name the shapes by id, so `from` and `to` must be ids of shapes in the same
// document. Position and control path are the same for every line.
inline std::string line(int id, int from, int to) {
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

}  // namespace generated

// About `targetBytes` of Gliffy JSON (a little more: whole shapes only).
inline std::string generatedDiagram(size_t targetBytes) {
  std::string objects;
  int id = 0;
  // A target of 0 leaves the objects array empty.
  while (objects.size() < targetBytes) {
    if (!objects.empty()) objects += ',';
    objects += generated::shape(id, (id % 100) * 150.0, (id / 100) * 90.0);
    if (id >= 3) objects += ',' + generated::line(id + 2, id - 3, id);
    id += 3;
  }
  return R"({"contentType":"application/gliffy+json","version":"1.3","stage":{"background":"#FFFFFF",)"
         R"("width":2000,"height":2000,"objects":[)" +
         objects +
         R"(],"layers":[{"guid":"L","order":0,"name":"Layer 0","active":true,"locked":false,"visible":true,"nodeIndex":0}]}})";
}

}  // namespace wendlow::bench
