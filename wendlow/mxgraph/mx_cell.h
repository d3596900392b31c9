#pragma once

#include <memory>
#include <memory_resource>
#include <optional>
#include <string>

#include "wendlow/mxgraph/cell_text.h"
#include "wendlow/mxgraph/mx_geometry.h"

namespace wendlow {

struct UserObject {
  std::string Label;
  std::string Link;
  std::string Tooltip;
};

// One draw.io cell. Its graph owns it (MxGraph::NewCell); the graph's list,
// the Gliffy object or layer that produced it and the lines that name it as
// a terminal point to it.
struct MxCell {
  MxCell() = default;
  // A cell whose texts live in `texts`.
  explicit MxCell(std::pmr::memory_resource* texts) : Value(texts), Style(texts) {}

  std::string ID;
  CellText Value;
  CellText Style;
  bool Vertex = false;
  bool Edge = false;
  std::string Parent;
  std::string Source;
  std::string Target;
  std::optional<MxGeometry> Geometry;
  // Few cells carry one, so it lives outside the cell.
  std::unique_ptr<UserObject> userObject;
};

}  // namespace wendlow
