#include <string_view>
#include <vector>

#include "wendlow/converter/object_conversion.h"

namespace wendlow {

namespace {

struct Offset {
  double x = 0;
  double y = 0;
};

// How far a line label sits off its line. A label at an end whose segment is
// not horizontal moves sideways; every other label moves up or down.
Offset lineLabelOffset(const GliffyText* text, const GliffyObject& line) {
  if (text == nullptr || !text->LinePerpValue) return {};
  // A line without its path, or with points short of two numbers, gives no
  // direction: the label stays on the line.
  if (!line.graphic || !line.graphic->Line()) return {};
  const auto& path = line.graphic->Line()->ControlPath;
  const size_t n = path.size();
  if (n < 2) return {};

  size_t i1 = 0;
  size_t i2 = n - 1;
  bool noCardinal = true;
  if (text->CardinalityType == "begin") {
    i2 = 1;
    noCardinal = false;
  } else if (text->CardinalityType == "end") {
    i1 = n - 2;
    noCardinal = false;
  }
  if (path[i1].size() < 2 || path[i2].size() < 2) return {};

  const double p = *text->LinePerpValue;
  const double x1 = path[i1][0], y1 = path[i1][1];
  const double x2 = path[i2][0], y2 = path[i2][1];
  if (!noCardinal && y1 != y2) return {y1 - y2 < 0 ? -p : p, 0};
  return {0, x1 - x2 > 0 ? -p : p};
}

// A label placed along its parent line: x runs from -1 at the start to 1 at
// the end; the source point holds the offset.
void placeOnLine(ObjectConversion& conv, const GliffyObject& line) {
  GliffyText* text = conv.graphic != nullptr ? conv.graphic->Text() : nullptr;
  MxGeometry geo;
  geo.X = text != nullptr ? text->LineTValue * 2 - 1 : 0;
  const Offset offset = lineLabelOffset(text, line);
  geo.SourcePoint = MxPoint{offset.x, offset.y, ""};
  setRelative(&geo);
  conv.cell->Geometry = std::move(geo);

  conv.style += "labelBackgroundColor=";
  conv.style += conv.converter.gliffyDiagram().stage.Background;
  conv.style += ';';
  // Centred on the line whatever the HTML says.
  if (text != nullptr) text->SetHAlign("");
}

// The text covers its parent's cell.
void coverParent(ObjectConversion& conv, const GliffyObject& parent) {
  // A parent without geometry (an empty graphic type) leaves the text where it is.
  if (!parent.MxObject || !parent.MxObject->Geometry) return;
  MxGeometry geo;
  geo.Width = parent.MxObject->Geometry->Width;
  geo.Height = parent.MxObject->Geometry->Height;
  setRelative(&geo);
  conv.cell->Geometry = std::move(geo);
}

}  // namespace

void applyTextRule(ObjectConversion& conv) {
  conv.cell->Vertex = true;
  conv.style += "text;html=1;nl2Br=0;";
  conv.cell->Value = conv.obj.TextHTML();

  // Top-level texts and texts in groups keep their own geometry.
  const GliffyObject* parent = conv.obj.Parent;
  if (parent != nullptr && !parent->isGroup()) {
    if (parent->isLine()) {
      placeOnLine(conv, *parent);
    } else {
      coverParent(conv, *parent);
    }
  }
  conv.textObject = &conv.obj;
}

}  // namespace wendlow
