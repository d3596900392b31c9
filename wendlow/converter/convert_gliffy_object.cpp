#include <string_view>

#include "wendlow/converter/object_conversion.h"

namespace wendlow {

namespace {

void applyGroupMarkerOrFindLabel(ObjectConversion& conv) {
  if (conv.obj.isGroup()) {
    if (conv.graphic == nullptr || conv.translatedStyle.empty()) conv.style += "group;";
    conv.cell->Vertex = true;
    return;
  }
  conv.textObject = conv.obj.TextObject();
}

void applyGraphicRule(ObjectConversion& conv) {
  conv.link = conv.obj.AdjustedLink();
  const std::string_view type = GetType(conv.graphic);
  if (type == "Shape" || type == "Mindmap") {
    applyShapeRule(conv);
  } else if (type == "Line") {
    applyLineRule(conv);
  } else if (type == "Text") {
    applyTextRule(conv);
  } else if (type == "Image") {
    applyImageRule(conv);
  } else if (type == "Svg") {
    applySvgRule(conv);
  } else {
    applyFallbackRule(conv);
  }
}

// False when the mind-map parent rule ends the conversion of the object.
bool applyKindSection(ObjectConversion& conv) {
  if (conv.graphic != nullptr) {
    applyGraphicRule(conv);
    return true;
  }
  if (conv.obj.isSwimlane() && conv.obj.hasChildren()) {
    applySwimlaneRule(conv);
    return true;
  }
  if (conv.obj.isMindmap() && conv.obj.hasChildren()) return applyMindmapParentRule(conv);
  return true;
}

}  // namespace

// The object's id becomes the cell's unless a cell already carries it (the
// root, the default layer, a layer or an earlier object): draw.io refuses a
// file with duplicate ids, so such a cell is numbered instead. An empty id is
// numbered when the cell is added.
void assignCellID(MxGraph& graph, const GliffyObject& obj, MxCell& cell) {
  if (obj.ID.empty()) return;
  cell.ID = graph.ClaimID(obj.ID) ? obj.ID.str() : graph.NextID();
}

MxCell* convertGliffyObject(GliffyDiagramConverter& converter, GliffyObject& obj,
                            GliffyObject* /*parent: read through obj.Parent*/) {
  MxGraph& graph = converter.drawioDiagram();
  MxCell* cell = graph.NewCell();
  assignCellID(graph, obj, *cell);
  std::string styleBuffer;
  convertObjectInto(converter, obj, cell, graph.Cells(), styleBuffer);
  return cell;
}

void convertObjectInto(GliffyDiagramConverter& converter, GliffyObject& obj, MxCell* cell,
                       MxCellStore& cells, std::string& styleBuffer) {
  // A graphic with an empty type is a bare cell that keeps only its id.
  if (obj.IsUnrecognizedGraphicType()) return;

  Bounds bounds{obj.X, obj.Y, obj.Width, obj.Height};
  obj.adjustGeo(bounds);
  MxGeometry geo;
  geo.X = bounds.X;
  geo.Y = bounds.Y;
  geo.Width = bounds.Width;
  geo.Height = bounds.Height;
  cell->Geometry = std::move(geo);

  ObjectConversion conv{converter, obj, cell, cells, styleBuffer};
  conv.graphic = obj.GraphicOrChildGraphic();
  conv.translatedStyle = converter.translator().Translate(obj.UID, obj.TID);

  applyGroupMarkerOrFindLabel(conv);
  if (!applyKindSection(conv)) {
    obj.MxObject = cell;
    return;
  }
  // A line's rotation is applied to its points when it is connected.
  if (!obj.isLine()) applyRotationSection(conv);
  if (conv.textObject != nullptr) applyLabelSection(conv);
  applyLinkAndNoteSection(conv);

  conv.style += "gliffyId=";
  conv.style += obj.ID;
  conv.style += ';';
  cell->Style = conv.style;
  obj.MxObject = cell;
}

}  // namespace wendlow
