/*
 * Checks the cell that a line object converts to: its style text, its edge and vertex flags and
 * its geometry. The first test starts each case from the same line, lets the case change it,
 * converts it with convertGliffyObject and compares the whole style, so the order of the pieces
 * counts as much as their values. The second test takes the payload away and shows that the type
 * name alone does not make an edge.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::makeObject;
using testing::TranslationTableScope;

constexpr const char* kLineUID = "com.gliffy.shape.basic.basic_v1.default.line";

// Line L1 at (40, 30), 100 x 20: width 1, #000000, no fill, no start arrow,
// a block at the end, straight.
std::unique_ptr<GliffyObject> makeLine() {
  auto obj = makeObject("L1", kLineUID);
  obj->X = 40;
  obj->Y = 30;
  obj->Width = 100;
  obj->Height = 20;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Line";
  auto line = std::make_unique<GliffyLine>();
  line->StrokeWidth = 1;
  line->StrokeColor = "#000000";
  line->FillColor = "none";
  line->StartArrow = 0;
  line->EndArrow = 2;
  line->Interpolation = "linear";
  line->ControlPath = {{0, 0}, {100, 20}};
  // From here on the graphic owns the payload, and the tests reach it through the graphic.
  obj->graphic->Put(std::move(line));
  return obj;
}

constexpr const char* kHead = "shape=filledEdge;strokeWidth=1;strokeColor=#000000;fillColor=none;";
constexpr const char* kArrows =
    "startArrow=none;startFill=0;startSize=6;endArrow=block;endFill=1;endSize=6;";

struct LineCase {
  const char* name;
  // A plain function pointer is enough because the setup lambdas capture nothing; a lambda with
  // captures would not convert to it.
  void (*setup)(GliffyObject&, GliffyLine&);
  std::string expected;
};

TEST(LineRule, WritesEdgeStyleInOrder) {
  const std::string head = kHead;
  const std::string arrows = kArrows;
  const LineCase cases[] = {
      {"plain", [](GliffyObject&, GliffyLine&) {}, head + arrows + "rounded=0;gliffyId=L1;"},
      // Only the presence of a corner radius counts.
      {"corner radius 0", [](GliffyObject&, GliffyLine& l) { l.CornerRadius = 0; },
       head + arrows + "rounded=1;gliffyId=L1;"},
      {"no arrows",
       [](GliffyObject&, GliffyLine& l) {
         // An absent arrow is written out in full, just as start arrow 0 is: none, fill 0, size 6.
         l.StartArrow.reset();
         l.EndArrow.reset();
       },
       head + "startArrow=none;startFill=0;startSize=6;endArrow=none;endFill=0;endSize=6;" +
           "rounded=0;gliffyId=L1;"},
      {"unknown end arrow, oval start",
       [](GliffyObject&, GliffyLine& l) {
         // 15 brings its own size of 10 and a spacing piece that ends in two semicolons. 42 gives
         // the same text as an absent arrow.
         l.StartArrow = 15;
         l.EndArrow = 42;
       },
       head + "startArrow=oval;startFill=0;startSize=10;sourcePerimeterSpacing=6;;" +
           "endArrow=none;endFill=0;endSize=6;rounded=0;gliffyId=L1;"},
      // Lines scale the dash pattern by their rounded width.
      {"dash with width 2",
       [](GliffyObject&, GliffyLine& l) {
         // Both dash numbers are multiplied, 4 * 2 = 8, and the comma becomes a space.
         l.StrokeWidth = 2;
         l.DashStyle = "4,4";
       },
       "shape=filledEdge;strokeWidth=2;strokeColor=#000000;fillColor=none;" + arrows +
           "rounded=0;dashed=1;fixDash=1;dashPattern=8 8;gliffyId=L1;"},
      {"dash with width 2.5",
       [](GliffyObject&, GliffyLine& l) {
         // The width is rounded to 3 before it is used, so the dashes become 4 * 3 = 12 and not 4
         // * 2.5 = 10.
         l.StrokeWidth = 2.5;
         l.DashStyle = "4,4";
       },
       "shape=filledEdge;strokeWidth=3;strokeColor=#000000;fillColor=none;" + arrows +
           "rounded=0;dashed=1;fixDash=1;dashPattern=12 12;gliffyId=L1;"},
      {"quadratic after dash",
       [](GliffyObject&, GliffyLine& l) {
         // With width 1 the pattern stays 2 1. The pieces for the curve must follow the dash
         // pieces and still precede gliffyId.
         l.DashStyle = "2,1";
         l.Interpolation = "quadratic";
       },
       head + arrows +
           "rounded=0;dashed=1;fixDash=1;dashPattern=2 1;curved=1;edgeStyle=orthogonalEdgeStyle;"
           "gliffyId=L1;"},
      {"orthogonal", [](GliffyObject&, GliffyLine& l) { l.Interpolation = "orthogonal"; },
       head + arrows + "rounded=0;edgeStyle=orthogonal;gliffyId=L1;"},
      // A line's rotation goes into its points, never into its style.
      {"rotated", [](GliffyObject& o, GliffyLine&) { o.Rotation = 45; },
       head + arrows + "rounded=0;gliffyId=L1;"},
  };
  // A translation for the line's uid is never used.
  TranslationTableScope scope("com.gliffy.shape.basic.basic_v1.default.line=ellipse\n");
  for (const auto& c : cases) {
    // A new converter and a new line for each case keep one setup's changes out of the next.
    GliffyDiagramConverter converter("");
    auto obj = makeLine();
    c.setup(*obj, *obj->graphic->Line());
    auto cell = convertGliffyObject(converter, *obj, nullptr);
    EXPECT_EQ(cell->Style, c.expected) << c.name;
    EXPECT_TRUE(cell->Edge) << c.name;
    EXPECT_FALSE(cell->Vertex) << c.name;
    ASSERT_TRUE(cell->Geometry) << c.name;
    // The object stands at (40, 30), yet the edge's geometry starts at 0, 0 and takes only the
    // size from it.
    EXPECT_EQ(cell->Geometry->X, 0) << c.name;
    EXPECT_EQ(cell->Geometry->Y, 0) << c.name;
    EXPECT_EQ(cell->Geometry->Width, 100) << c.name;
    EXPECT_EQ(cell->Geometry->Height, 20) << c.name;
  }
}

TEST(LineRule, LineGraphicWithoutPayloadIsNeitherEdgeNorVertex) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto obj = makeLine();
  // The type still says Line, but the payload that the style and the edge flag depend on is gone.
  obj->graphic->slot<GliffyLine>().reset();
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_EQ(cell->Style, "gliffyId=L1;");
  EXPECT_FALSE(cell->Edge);
  EXPECT_FALSE(cell->Vertex);
  ASSERT_TRUE(cell->Geometry);
  // Unlike the edges above, this cell keeps the object's own position.
  EXPECT_EQ(cell->Geometry->X, 40);
  EXPECT_EQ(cell->Geometry->Y, 30);
}

}  // namespace
}  // namespace wendlow
