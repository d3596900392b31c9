#include <memory>
#include <string>

#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/mxgraph/mx_geometry.h"

namespace wendlow {

namespace {

// A header or lane without a shape drawing is styled from an all-empty record,
// so the swimlane still converts.
const GliffyShape& drawingOf(const GliffyObject* obj) {
  static const GliffyShape kEmptyShape;
  if (obj != nullptr && obj->graphic != nullptr && obj->graphic->Shape() != nullptr) {
    return *obj->graphic->Shape();
  }
  return kEmptyShape;
}

void appendStrokeAndFill(std::string& style, const GliffyShape& shape) {
  style += "strokeWidth=";
  style += intToString(shape.StrokeWidthValue());
  style += ";shadow=";
  style += shape.DropShadow ? '1' : '0';
  style += ";fillColor=";
  style += shape.FillColor;
  style += ";strokeColor=";
  style += shape.StrokeColor;
  style += ';';
}

// Builds the cell of one lane; the import adds it under the swimlane's cell.
void convertLane(MxCellStore& cells, GliffyObject& swimlane, GliffyObject& lane) {
  lane.Parent = &swimlane;

  std::string laneStyle = "swimlane;collapsible=0;swimlaneLine=0;";
  appendStrokeAndFill(laneStyle, drawingOf(&lane));
  laneStyle += "whiteSpace=wrap;html=1;fontStyle=0;";

  // Lane positions are already relative to the swimlane: no corrections.
  MxGeometry childGeometry;
  childGeometry.X = lane.X;
  childGeometry.Y = lane.Y;
  childGeometry.Width = lane.Width;
  childGeometry.Height = lane.Height;

  if (swimlane.Rotation != 0) {
    if (swimlane.Rotation == 270) {
      // A vertical swimlane stands upright in draw.io, so each lane turns a quarter.
      const double w = childGeometry.Width;
      const double x = childGeometry.X;
      laneStyle += "horizontal=0;";
      childGeometry.Width = childGeometry.Height;
      childGeometry.Height = w;
      childGeometry.X = childGeometry.Y;
      childGeometry.Y = swimlane.Width - w - x;
    } else {
      laneStyle += "rotation=";
      laneStyle += floatToString(swimlane.Rotation);
      laneStyle += ';';
      rotateGeometry(&childGeometry, swimlane.Rotation, 0.5 * swimlane.Width,
                     0.5 * swimlane.Height);
    }
  }

  // No id: the graph numbers the lane cell when the import adds it.
  MxCell* mxLane = cells.make();
  mxLane->Vertex = true;
  GliffyObject* laneTxt = lane.Children.empty() ? nullptr : lane.Children.front().get();
  if (laneTxt != nullptr) {
    mxLane->Value = laneTxt->TextHTML();
    if (laneTxt->graphic != nullptr && laneTxt->graphic->Text() != nullptr) {
      laneTxt->graphic->Text()->AppendStyle(laneStyle, 0, 0);
    }
  }
  laneStyle += "gliffyId=";
  laneStyle += lane.ID;
  laneStyle += ';';

  mxLane->Style = std::move(laneStyle);
  mxLane->Geometry = std::move(childGeometry);
  lane.MxObject = mxLane;
}

}  // namespace

void applySwimlaneRule(ObjectConversion& conv) {
  GliffyObject& obj = conv.obj;
  conv.cell->Vertex = true;

  // The translation opens the style as it stands; without one a lone ";".
  conv.style += conv.converter.translator().Translate(obj.UID, "");
  conv.style += ';';
  if (obj.Rotation == 0) conv.style += "childLayout=stackLayout;resizeParent=1;resizeParentMax=0;";

  // The first child is the title bar; it gets no cell of its own.
  const GliffyObject* header = obj.Children.empty() ? nullptr : obj.Children.front().get();
  appendStrokeAndFill(conv.style, drawingOf(header));
  conv.style += "startSize=";
  conv.style += floatToString(header != nullptr ? header->Height : 0);
  conv.style += ";whiteSpace=wrap;";

  for (size_t i = 1; i < obj.Children.size(); ++i) {
    if (obj.Children[i] != nullptr) convertLane(conv.cells, obj, *obj.Children[i]);
  }
}

}  // namespace wendlow
