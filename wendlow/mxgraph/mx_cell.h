#pragma once

#include <memory>
#include <optional>
#include <string>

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
  std::string ID;
  std::string Value;
  std::string Style;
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
