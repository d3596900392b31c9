#pragma once

#include <memory>
#include <string>
#include <vector>

namespace wendlow {

// Where one end of a line is glued: the object id and the point on it as
// fractions of its width and height.
struct ConstraintData {
  std::string NodeID;  // documents write it as a string or a number
  double PX = 0;
  double PY = 0;
};

struct Constraint {
  std::string Type;
  std::unique_ptr<ConstraintData> StartPositionConstraint;
  std::unique_ptr<ConstraintData> EndPositionConstraint;
};

struct Constraints {
  std::vector<std::unique_ptr<Constraint>> List;  // key "constraints"; not read
  std::unique_ptr<Constraint> StartConstraint;
  std::unique_ptr<Constraint> EndConstraint;
};

}  // namespace wendlow
