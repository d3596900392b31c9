#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_list.h"
#include "wendlow/models/record_ptr.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// Where one end of a line is glued: the object id and the point on it as
// fractions of its width and height.
struct ConstraintData {
  // Its own constructor: `new T()` runs the member initialisers alone
  // instead of zeroing the record first (the same for the two below).
  ConstraintData() {}

  RecordText NodeID;  // documents write it as a string or a number
  double PX = 0;
  double PY = 0;

  WENDLOW_RECORD_ALLOCATION
};

struct Constraint {
  Constraint() {}

  RecordText Type;
  RecordPtr<ConstraintData> StartPositionConstraint;
  RecordPtr<ConstraintData> EndPositionConstraint;

  WENDLOW_RECORD_ALLOCATION
};

struct Constraints {
  Constraints() {}

  RecordList<RecordPtr<Constraint>> List;  // key "constraints"; not read
  RecordPtr<Constraint> StartConstraint;
  RecordPtr<Constraint> EndConstraint;

  WENDLOW_RECORD_ALLOCATION
};

static_assert(alignof(ConstraintData) <= RecordArena::kRecordAlignment);
static_assert(alignof(Constraint) <= RecordArena::kRecordAlignment);
static_assert(alignof(Constraints) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
