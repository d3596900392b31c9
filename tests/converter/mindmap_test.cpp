/*
 * Checks that a mind-map topic takes its look from the drawing of its first child and not from a
 * graphic of its own. The first test varies the translation table and the child's drawing and
 * compares the complete style. The second gives the first child something other than a mind-map
 * payload and shows which parts of the cell are filled in all the same. In both, the topic's
 * MxObject must be the returned cell.
 */
#include <string>

#include <gtest/gtest.h>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow::testing {
namespace {

constexpr const char* kMainTopic = "com.gliffy.shape.mindmap.mindmap_v1.default.main_topic";

// Width and colours are fixed, so that the cases differ only in gradient, shadow and dashes.
std::unique_ptr<Graphic> mindmapGraphic(bool gradient, bool shadow, std::string dash) {
  auto graphic = std::make_unique<Graphic>();
  graphic->Type = "Mindmap";
  // Put returns a reference to the payload that the graphic now owns, so the fields can be set
  // after the move.
  auto& drawing = graphic->Put(std::make_unique<GliffyMindmap>());
  drawing.StrokeWidth = 2;
  drawing.FillColor = "#FFFFFF";
  drawing.StrokeColor = "#333333";
  drawing.Gradient = gradient;
  drawing.DropShadow = shadow;
  drawing.DashStyle = std::move(dash);
  return graphic;
}

TEST(MindmapParentRule, StylesTheTopicFromItsFirstChildsDrawing) {
  struct Case {
    const char* table;
    bool gradient, shadow;
    const char* dash;
    const char* style;
  };
  // The stroke width is 2 here, yet the dashes 4,4 are written as 4 4: they are not multiplied by
  // the width as a line's are.
  const Case cases[] = {
      {"com.gliffy.shape.mindmap.mindmap_v1.default.main_topic=ellipse\n", true, false, "",
       "shape=ellipse;shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;"
       "gradientColor=#FFFFFF;gradientDirection=north;gliffyId=M;"},
      // Without translation the shape piece stays empty; dashes follow the colours.
      {"", false, true, "4,4",
       "shape=;shadow=1;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;"
       "dashed=1;fixDash=1;dashPattern=4 4;gliffyId=M;"},
      // Keys the translation already wrote are written again: nothing is tested.
      {"com.gliffy.shape.mindmap.mindmap_v1.default.main_topic=ellipse;fillColor=#000000;shadow="
       "1\n",
       false, false, "",
       "shape=ellipse;fillColor=#000000;shadow=1;shadow=0;strokeWidth=2;fillColor=#FFFFFF;"
       "strokeColor=#333333;gliffyId=M;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    TranslationTableScope table(c.table);
    GliffyDiagramConverter converter("");
    auto topic = placed(makeObject("M", kMainTopic), 20, 30, 120, 60);
    // This has to be the topic's first child, because that is where the conversion looks for the
    // drawing. The topic itself has no graphic.
    auto& rectangle = addChild(*topic, placed(makeObject("R"), 0, 0, 120, 60));
    rectangle.graphic = mindmapGraphic(c.gradient, c.shadow, c.dash);

    auto cell = convertGliffyObject(converter, *topic, nullptr);

    EXPECT_TRUE(cell->Vertex);
    EXPECT_EQ(cell->Style, c.style);
    // The conversion also records the new cell on the object it came from.
    EXPECT_EQ(topic->MxObject, cell);
  }
}

// Without a mind-map drawing in the first child the cell keeps only its id and
// geometry: no style at all, and no user object even with a popup note.
TEST(MindmapParentRule, FirstChildWithoutMindmapDrawingEndsTheConversion) {
  struct Case {
    const char* name;
    // A function and not a finished graphic: a unique_ptr cannot be copied out of the const table,
    // so each case builds its own when it is needed.
    std::unique_ptr<Graphic> (*firstChildGraphic)();
  };
  const Case cases[] = {
      {"shape payload only", [] { return shapeGraphic(1, "#FFFFFF", "#000000"); }},
      {"no graphic", [] { return std::unique_ptr<Graphic>(); }},
      {"mindmap type without payload",
       [] {
         auto graphic = std::make_unique<Graphic>();
         graphic->Type = "Mindmap";
         return graphic;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The topic does have a translation here, so the empty style below cannot come from a missing
    // one.
    TranslationTableScope table("com.gliffy.shape.mindmap.mindmap_v1.default.main_topic=ellipse\n");
    GliffyDiagramConverter converter("");
    auto topic = placed(makeObject("M", kMainTopic), 20, 30, 120, 60);
    addChild(*topic, placed(makeObject("R"), 0, 0, 120, 60)).graphic = c.firstChildGraphic();
    // The note is the second child. Added before R, it would itself be the first child that the
    // rule looks at.
    auto& note = addChild(*topic, makeObject("N"));
    note.graphic = std::make_unique<Graphic>();
    note.graphic->Type = "PopupNote";
    note.graphic->Put(std::make_unique<GliffyPopupNote>());
    note.graphic->PopupNote()->Text = "Hello";

    auto cell = convertGliffyObject(converter, *topic, nullptr);

    EXPECT_EQ(cell->ID, "M");
    EXPECT_EQ(cell->Style, "");
    EXPECT_EQ(cell->Value, "");
    EXPECT_FALSE(cell->Vertex);
    EXPECT_EQ(cell->userObject, nullptr);
    ASSERT_TRUE(cell->Geometry.has_value());
    // Position and size are still the topic's own, although style, value and flags were left
    // unset.
    EXPECT_EQ(cell->Geometry->X, 20);
    EXPECT_EQ(cell->Geometry->Width, 120);
    EXPECT_EQ(topic->MxObject, cell);
  }
}

}  // namespace
}  // namespace wendlow::testing
