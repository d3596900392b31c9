#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/mapping/arrow_mapping.h"
#include "wendlow/mapping/dash_style_mapping.h"

namespace wendlow {

void applyLineRule(ObjectConversion& conv) {
  const GliffyLine* line = conv.graphic ? conv.graphic->Line() : nullptr;
  if (line == nullptr) return;
  std::string& style = conv.style;

  conv.cell->Edge = true;
  const int64_t width = line->StrokeWidthValue();
  style += "shape=filledEdge;strokeWidth=";
  style += intToString(width);
  style += ";strokeColor=";
  style += line->StrokeColor;
  style += ";fillColor=";
  style += line->FillColor;
  style += ';';
  arrowMapping(line->StartArrow).AppendTo(style, true);
  arrowMapping(line->EndArrow).AppendTo(style, false);
  // Any corner radius, 0 included, rounds the corners.
  style += line->CornerRadius ? "rounded=1;" : "rounded=0;";
  // Lines scale their dash pattern by their own rounded width.
  style += DashStyleMapping(line->DashStyle, width);
  style += lineMapping(line->Interpolation);

  // The route is written as points when the line is connected.
  if (conv.cell->Geometry) {
    conv.cell->Geometry->X = 0;
    conv.cell->Geometry->Y = 0;
  }
}

}  // namespace wendlow
