#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wendlow/models/record_arena.h"
#include "wendlow/models/record_text.h"

namespace wendlow {

// A text label: HTML plus the alignment, placement and padding beside it.
struct GliffyText {
  // The decoder makes records with `new T()`. A constructor of the type's
  // own makes that run the member initialisers alone; without one the whole
  // record is zeroed first and then initialised again.
  GliffyText() {}

  RecordText HTML;
  RecordText Valign;
  RecordText Halign;  // derived from HTML after decoding; never read from the document
  RecordText VPosition;
  RecordText HPosition;
  int64_t PaddingLeft = 0;
  int64_t PaddingRight = 0;
  int64_t PaddingBottom = 0;
  int64_t PaddingTop = 0;
  double LineTValue = 0;
  std::optional<double> LinePerpValue;
  RecordText CardinalityType;
  RecordText Overflow;
  bool forceTopPaddingShift = false;

  // Run once by the decoder after the defaults are set: sets Halign from the
  // HTML and rewrites the HTML for draw.io, into a copy of its own (the
  // decoders hand it the document's HTML only for as long as this runs).
  void postDeserialize();

  // The label's style pieces; lowers PaddingLeft and PaddingRight each call.
  std::string GetStyle(double x, double y);
  // The same, appended to `style`.
  void AppendStyle(std::string& style, double x, double y);

  void SetHAlign(RecordText value) { Halign = value; }
  void SetVAlign(RecordText value) { Valign = value; }
  void SetForceTopPaddingShift(bool value) { forceTopPaddingShift = value; }

  WENDLOW_RECORD_ALLOCATION
};

static_assert(alignof(GliffyText) <= RecordArena::kRecordAlignment);

}  // namespace wendlow
