/*
 * Styles a mind-map node from two sources: the shape is translated from the node's own UID, while
 * shadow, stroke, fill and gradient come from its first child's drawing.
 */
#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/mapping/dash_style_mapping.h"

namespace wendlow {

bool applyMindmapParentRule(ObjectConversion& conv) {
  // The node's drawing lives in its first child; without it the node is a bare cell.
  const GliffyObject* rectangle =
      conv.obj.Children.empty() ? nullptr : conv.obj.Children.front().get();
  if (rectangle == nullptr || rectangle->graphic == nullptr ||
      rectangle->graphic->Mindmap() == nullptr) {
    // False ends the conversion, so the object is tied to its cell before returning.
    conv.obj.MxObject = conv.cell;
    return false;
  }
  const GliffyMindmap& drawing = *rectangle->graphic->Mindmap();

  std::string& style = conv.style;
  style += "shape=";
  style += conv.converter.translator().Translate(conv.obj.UID, "");
  style += ";shadow=";
  style += drawing.DropShadow ? '1' : '0';
  style += ";strokeWidth=";
  style += intToString(drawing.StrokeWidthValue());
  style += ";fillColor=";
  style += drawing.FillColor;
  style += ";strokeColor=";
  style += drawing.StrokeColor;
  style += ';';
  // The dash pattern is scaled for width 1 whatever the stroke width, unlike a line's.
  style += DashStyleMapping(drawing.DashStyle, 1);
  if (drawing.Gradient) style += "gradientColor=#FFFFFF;gradientDirection=north;";

  conv.cell->Vertex = true;
  return true;
}

}  // namespace wendlow
