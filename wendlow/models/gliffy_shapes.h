#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_list.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// Stroke and fill members shared by the shape-like payloads.
struct GliffyAbstractShape {
  // The decoder makes records with `new T()`. A constructor of the type's
  // own makes that run the member initialisers alone; without one the whole
  // record is zeroed first and then initialised again. Each derived type
  // needs one of its own as well.
  GliffyAbstractShape() {}

  double StrokeWidth = 0;
  RecordText StrokeColor;
  RecordText FillColor;
  RecordText DashStyle;

  // strokeWidth rounded to the nearest integer, halves away from zero.
  int64_t StrokeWidthValue() const;

  WENDLOW_RECORD_ALLOCATION
};

struct GliffyShape : GliffyAbstractShape {
  GliffyShape() {}

  RecordText TID;
  bool Gradient = false;
  bool DropShadow = false;
  int64_t State = 0;
  double ShadowX = 0;
  double ShadowY = 0;
  double Opacity = 0;

  // True when tid is not empty and contains "no_fill".
  bool NoFill() const;
};

struct GliffyLine : GliffyAbstractShape {
  GliffyLine() {}

  std::optional<int64_t> StartArrow;
  std::optional<int64_t> EndArrow;
  RecordText Interpolation;
  // Only its presence counts; documents write it as any number (10, 10.0).
  std::optional<double> CornerRadius;
  RecordList<RecordList<double>> ControlPath;
};

struct GliffyImage : GliffyShape {
  GliffyImage() {}

  RecordText URL;

  // url with every ";base64" removed.
  std::string CleanURL() const;
};

struct GliffySvg : GliffyShape {
  GliffySvg() {}

  std::optional<int64_t> EmbeddedResourceID;
};

struct GliffyMindmap : GliffyShape {
  GliffyMindmap() {}
};

struct GliffyPopupNote : GliffyShape {
  GliffyPopupNote() {}

  RecordText Text;
};

struct GliffyLink {
  GliffyLink() {}

  RecordText Href;
  bool RenderIcon = false;

  WENDLOW_RECORD_ALLOCATION
};

static_assert(alignof(GliffyShape) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffyLine) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffyImage) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffySvg) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffyMindmap) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffyPopupNote) <= RecordArena::kRecordAlignment);
static_assert(alignof(GliffyLink) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
