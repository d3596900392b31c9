#pragma once

#include <memory>
#include <string>

#include "wendlow/models/gliffy_shapes.h"
#include "wendlow/models/gliffy_text.h"
#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_ptr.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// What an object draws; `Type` names the payload that matters.
struct Graphic {
  RecordText Type;
  RecordPtr<GliffyText> Text;
  RecordPtr<GliffyLine> Line;
  RecordPtr<GliffyLink> Link;
  RecordPtr<GliffyShape> Shape;
  RecordPtr<GliffyImage> Image;
  RecordPtr<GliffySvg> Svg;
  RecordPtr<GliffyMindmap> Mindmap;
  RecordPtr<GliffyPopupNote> PopupNote;

  WENDLOW_RECORD_ALLOCATION
};

// The graphic's type, or "Unwknown" for an absent graphic or an empty type.
std::string_view GetType(const Graphic* graphic);

static_assert(alignof(Graphic) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
