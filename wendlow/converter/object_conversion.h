#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/models/gliffy_object.h"
#include "wendlow/models/text_search.h"
#include "wendlow/mxgraph/mx_cell.h"

namespace wendlow {

// The working values of one convertGliffyObject call, handed to each section.
struct ObjectConversion {
  // The style is built in `styleBuffer`, emptied first: one buffer serves the
  // objects converted one after another, so that it is allocated once.
  ObjectConversion(GliffyDiagramConverter& converter, GliffyObject& obj, MxCell* cell,
                   MxCellStore& cells, std::string& styleBuffer)
      : converter(converter), obj(obj), cell(cell), cells(cells), style(styleBuffer) {
    style.clear();
    style.reserve(kTypicalStyleSize);
  }
  ObjectConversion(GliffyDiagramConverter& converter, GliffyObject& obj, MxCell* cell)
      : ObjectConversion(converter, obj, cell, converter.drawioDiagram().Cells(), ownStyle_) {}
  ObjectConversion(const ObjectConversion&) = delete;
  ObjectConversion& operator=(const ObjectConversion&) = delete;

  // Room for the style of most objects, so that it rarely grows.
  static constexpr size_t kTypicalStyleSize = 256;

 private:
  std::string ownStyle_;  // the style's buffer when none is given

 public:
  GliffyDiagramConverter& converter;
  GliffyObject& obj;
  MxCell* cell;                        // never null
  MxCellStore& cells;                  // where further cells (lanes) are made
  std::string& style;                  // grows by appending
  Graphic* graphic = nullptr;          // GraphicOrChildGraphic of the object
  std::string_view translatedStyle;    // Translate(uid, tid); the translator keeps it
  GliffyObject* textObject = nullptr;  // carries the cell's label
  std::string link;                    // the cell's link target

  bool styleContains(std::string_view piece) const { return containsText(style, piece); }
};

// Converts one object into a new cell of the converter's graph (never null);
// the driver adds it.
MxCell* convertGliffyObject(GliffyDiagramConverter& converter, GliffyObject& obj,
                            GliffyObject* parent);
// The same in two steps: the cell's id, claimed in the order of the objects,
// and the rest, into a cell made beforehand, which reads neither the cell's
// id nor any object outside the object's own tree (its parent included), so
// that separate trees convert at once on separate threads, each with its own
// store for the further cells it makes.
void assignCellID(MxGraph& graph, const GliffyObject& obj, MxCell& cell);
// `styleBuffer`: room for building the style in, reused from one object to
// the next (its content is not kept).
void convertObjectInto(GliffyDiagramConverter& converter, GliffyObject& obj, MxCell* cell,
                       MxCellStore& cells, std::string& styleBuffer);

// Kind rules, chosen by the type of `graphic`.
void applyShapeRule(ObjectConversion& conv);     // "Shape" and "Mindmap"
void applyLineRule(ObjectConversion& conv);      // "Line"
void applyTextRule(ObjectConversion& conv);      // "Text"
void applyImageRule(ObjectConversion& conv);     // "Image"
void applySvgRule(ObjectConversion& conv);       // "Svg"
void applyFallbackRule(ObjectConversion& conv);  // any other type
// Kind rules for objects without a graphic.
void applySwimlaneRule(ObjectConversion& conv);
// False when the conversion ends here (the first child has no mind-map drawing).
bool applyMindmapParentRule(ObjectConversion& conv);
// Last step of the shape rule.
void applyUMLSequenceFragmentRule(ObjectConversion& conv);

// Sections that follow the kind rule.
void applyRotationSection(ObjectConversion& conv);
void applyLabelSection(ObjectConversion& conv);
void applyLinkAndNoteSection(ObjectConversion& conv);

// Turns one child of a rotated group before the child is converted.
void rotateGroupedObject(const GliffyObject& group, GliffyObject& child);

// Label style of a UML activity frame (label section).
void applyActivityFrameRule(ObjectConversion& conv, GliffyText& text);
void fixFrameTextBorder(GliffyObject& obj, std::string& style);

struct LightboxInfo {
  int64_t Key = 0;
  std::string Value;
};
std::optional<LightboxInfo> extractLightboxDataFromGliffyUrl(std::string_view link);
GliffyObject* getGliffyPopup(const GliffyObject& obj);

// The value of `key` (matched without regard to case) in the cell's style.
std::string getStyleValue(const MxCell* cell, std::string_view key, std::string_view defaultValue);

// Edge terminals: waypoints, free ends and connection points of a line.
void setWaypoints(GliffyObject& obj, const MxCell* start, const MxCell* end);
void addConstraint(GliffyObject& obj, const MxCell& terminal, bool source, bool orthogonal);

}  // namespace wendlow
