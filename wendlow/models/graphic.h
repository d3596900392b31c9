#pragma once

#include <memory>
#include <string>

#include "wendlow/models/gliffy_shapes.h"
#include "wendlow/models/gliffy_text.h"
#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// What an object draws; `Type` names the payload that matters.
struct Graphic {
  RecordText Type;
  std::unique_ptr<GliffyText> Text;
  std::unique_ptr<GliffyLine> Line;
  std::unique_ptr<GliffyLink> Link;
  std::unique_ptr<GliffyShape> Shape;
  std::unique_ptr<GliffyImage> Image;
  std::unique_ptr<GliffySvg> Svg;
  std::unique_ptr<GliffyMindmap> Mindmap;
  std::unique_ptr<GliffyPopupNote> PopupNote;

  WENDLOW_RECORD_ALLOCATION
};

// The graphic's type, or "Unwknown" for an absent graphic or an empty type.
std::string_view GetType(const Graphic* graphic);

static_assert(alignof(Graphic) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
