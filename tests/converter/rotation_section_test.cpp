/*
 * Checks how an object's rotation ends up in a cell's style, in its geometry or in the positions
 * of its children. The narrow tests set up a converter, an object and a cell by hand, give the
 * conversion a starting style and run applyRotationSection alone, or call rotateGroupedObject on a
 * bare group and child. The wider ones go through convertGliffyObject or convertDocument, so the
 * earlier steps supply the style. Order matters: the section reads the style as it stands at that
 * moment, and a group turns its children in place before they are converted themselves.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::convertDocument;
using testing::makeObject;
using testing::rootOf;
using testing::TranslationTableScope;

// One row of the table below. The two style fields own their text because one row is put together
// at run time from 400 digits, which a plain literal pointer could not hold.
struct RotationCase {
  const char* name;
  std::string style;  // as the kind rule left it
  double rotation;
  std::string expected;
};

// A conversion of a plain 200 x 80 object at (100, 50) with the given style so far.
struct SectionRun {
  // Runs the section once on construction, so a test only reads the result. Members are built in
  // declaration order and destroyed in reverse: converter and obj must stay ahead of conv, which
  // is constructed from both.
  explicit SectionRun(double rotation, std::string style) : obj(makeObject("s")) {
    obj->Rotation = rotation;
    MxCell* cell = converter.drawioDiagram().NewCell();
    cell->Geometry = MxGeometry{100, 50, 200, 80, 0, "", {}, {}, {}};
    conv = std::make_unique<ObjectConversion>(converter, *obj, cell);
    // Stands in for the rules that would run earlier. It has to be set before the section is
    // applied, since the section decides by what the style already holds.
    conv->style = std::move(style);
    applyRotationSection(*conv);
  }
  GliffyDiagramConverter converter{""};
  std::unique_ptr<GliffyObject> obj;
  std::unique_ptr<ObjectConversion> conv;
};

TEST(RotationSection, WritesOrAddsTheRotation) {
  // 400 nines exceed the largest double, about 1.8e308, so the number is expected to read as
  // infinity and to come out as +Inf.
  const std::string hugeDigits(400, '9');
  // Two traces through the rows: "rotation=45.5;" with 10 matches only "rotation=45", becomes 55
  // and keeps the ".5" behind it. In "rotation=10;a=1;rotation=20;" with 5 the first match gives
  // 15, and that sum replaces the second value too, so 20 is lost rather than raised to 25.
  const RotationCase cases[] = {
      {"own rotation", "shape=x;", 30, "shape=x;rotation=30;"},
      {"fractional own rotation", "", -12.5, "rotation=-12.5;"},
      {"no rotation at all", "shape=x;", 0, "shape=x;"},
      // Only a lower-case key counts as a translated rotation.
      {"other case is no rotation", "Rotation=90;", 30, "Rotation=90;rotation=30;"},
      {"added to translated", "shape=x;rotation=90;fillColor=#FFFFFF;", 45,
       "shape=x;rotation=135;fillColor=#FFFFFF;"},
      {"sums to zero", "rotation=-90;", 90, "rotation=0;"},
      {"rewritten without own rotation", "rotation=090;", 0, "rotation=90;"},
      // The point ends the match, so the fraction stays behind the new number.
      {"decimal point ends match", "rotation=45.5;", 10, "rotation=55.5;"},
      {"underscores between digits", "rotation=9_0;", 10, "rotation=100;"},
      {"every match takes the first sum", "rotation=10;a=1;rotation=20;", 5,
       "rotation=15;a=1;rotation=15;"},
      {"unreadable counts zero", "rotation=abc;", 30, "rotation=30;"},
      // The minus of the exponent is not part of the match.
      {"negative exponent cut off", "rotation=1e-5;", 30, "rotation=30-5;"},
      {"too large", "rotation=1e400;", 30, "rotation=+Inf;"},
      {"too large negative", "rotation=-1e400;", 30, "rotation=-Inf;"},
      {"too many digits", "rotation=" + hugeDigits + ";", 30, "rotation=+Inf;"},
      {"hex too large", "rotation=0x1p99999;", 0, "rotation=+Inf;"},
      {"hex-like but unreadable", "rotation=9x1p99999;", 30, "rotation=30;"},
      {"word infinity", "rotation=inf;", 1, "rotation=+Inf;"},
      // "rotation" is present but no pattern match: the own rotation is dropped.
      {"contains without match", "textrotation;", 30, "textrotation;"},
      {"vertical swimlane needs 270", "swimlane;collapsible=0;", 90,
       "swimlane;collapsible=0;rotation=90;"},
  };
  for (const auto& c : cases) {
    SectionRun run(c.rotation, c.style);
    EXPECT_EQ(run.conv->style, c.expected) << c.name;
    // No row may touch the geometry. The last row is the telling one: a swimlane at 90 gets an
    // ordinary rotation piece, and its box is not turned.
    const MxGeometry& geo = *run.conv->cell->Geometry;
    EXPECT_EQ(geo.X, 100) << c.name;
    EXPECT_EQ(geo.Width, 200) << c.name;
  }
}

// At 270 the swimlane is laid out sideways instead of being rotated: the style gains horizontal=0
// and no rotation piece, and the box swaps width and height.
TEST(RotationSection, TurnsAVerticalSwimlaneAQuarterAboutItsCentre) {
  SectionRun run(270, "swimlane;collapsible=0;");
  EXPECT_EQ(run.conv->style,
            "swimlane;collapsible=0;childLayout=stackLayout;resizeParent=1;resizeParentMax=0;"
            "horizontal=0;horizontalStack=0;");
  const MxGeometry& geo = *run.conv->cell->Geometry;
  // The centre stays at (100 + 200/2, 50 + 80/2) = (200, 90). With the sides swapped to 80 x 200,
  // the corner moves to (200 - 40, 90 - 100) = (160, -10), so a negative coordinate is a valid
  // result.
  EXPECT_EQ(geo.X, 160);
  EXPECT_EQ(geo.Y, -10);
  EXPECT_EQ(geo.Width, 80);
  EXPECT_EQ(geo.Height, 200);
}

TEST(RotationSection, TranslatedRotationWinsOverTheSwimlaneTurn) {
  // Same swimlane and angle as in the test before, but a rotation is already in the style. The sum
  // 10 + 270 = 280 is written there, and the box keeps its 200 width.
  SectionRun run(270, "swimlane;collapsible=0;rotation=10;");
  EXPECT_EQ(run.conv->style, "swimlane;collapsible=0;rotation=280;");
  EXPECT_EQ(run.conv->cell->Geometry->Width, 200);
}

TEST(RotateGroupedObject, TurnsAboutTheGroupCornerThenShiftsByHalfSizes) {
  auto group = makeObject("g");
  group->Width = 200;
  group->Height = 100;
  group->Rotation = 90;
  auto child = makeObject("c");
  child->X = 10;
  child->Y = 20;
  child->Width = 30;
  child->Height = 40;
  child->Rotation = 15;

  rotateGroupedObject(*group, *child);
  // The corner (10, 20) turned by 90 degrees is (-20, 10). Adding half the size difference, (100 -
  // 15, 50 - 20) = (85, 30), gives (65, 40). The comparison needs a tolerance because the cosine
  // of 90 degrees is not exactly zero in floating point.
  EXPECT_NEAR(child->X, 65, 1e-9);
  EXPECT_NEAR(child->Y, 40, 1e-9);
  EXPECT_EQ(child->Rotation, 105);
  EXPECT_EQ(child->Width, 30);
  EXPECT_EQ(child->Height, 40);

  // A half turn: not the same as turning about the group's centre, which
  // would give (160, 40).
  group->Width = 100;
  group->Height = 100;
  group->Rotation = 180;
  child->X = 10;
  child->Y = 30;
  child->Width = 20;
  child->Height = 20;
  // Here (10, 30) turns to (-10, -30), and the shift is (50 - 10, 50 - 10) = (40, 40), which gives
  // (30, 10). The child still has the 105 degrees from the first call, so its rotation ends at 105
  // + 180 = 285.
  rotateGroupedObject(*group, *child);
  EXPECT_NEAR(child->X, 30, 1e-9);
  EXPECT_NEAR(child->Y, 10, 1e-9);
  EXPECT_EQ(child->Rotation, 285);
}

TEST(RotateGroupedObject, UnrotatedGroupLeavesTheChild) {
  auto group = makeObject("g");
  group->Width = 200;
  group->Height = 100;
  auto child = makeObject("c");
  child->X = 10;
  child->Y = 20;
  child->Width = 30;
  child->Rotation = 5;
  // A group without rotation must skip the half-size shift as well as the turn. Applied with a
  // zero angle, the shift alone would move X from 10 to 10 + 100 - 15 = 95.
  rotateGroupedObject(*group, *child);
  EXPECT_EQ(child->X, 10);
  EXPECT_EQ(child->Y, 20);
  EXPECT_EQ(child->Rotation, 5);
}

// Makes a 30 x 40 child with an empty shape record and no rotation of its own. The record's
// defaults are what later show up as strokeWidth=0, an empty fillColor and opacity=0.
std::unique_ptr<GliffyObject> makeShapeChild(std::string id, double x, double y) {
  auto child = makeObject(std::move(id));
  child->X = x;
  child->Y = y;
  child->Width = 30;
  child->Height = 40;
  child->graphic = std::make_unique<Graphic>();
  child->graphic->Type = "Shape";
  child->graphic->Put(std::make_unique<GliffyShape>());
  return child;
}

TEST(RotationSection, RotatedGroupTurnsItsChildrenBeforeTheyAreConverted) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto group = makeObject("g");
  group->Width = 200;
  group->Height = 100;
  group->Rotation = 90;
  group->Children.push_back(makeShapeChild("a", 10, 20));
  group->Children.push_back(makeShapeChild("b", 0, 0));

  // Converting the group changes the objects in group->Children, so the checks below read the
  // moved positions from there and not from cells. Child b starts at (0, 0), which no turn moves,
  // so its (85, 30) is the bare half-size shift.
  auto cell = convertGliffyObject(converter, *group, nullptr);
  EXPECT_EQ(cell->Style, "group;rotation=90;gliffyId=g;");
  GliffyObject& a = *group->Children[0];
  GliffyObject& b = *group->Children[1];
  EXPECT_NEAR(a.X, 65, 1e-9);
  EXPECT_NEAR(a.Y, 40, 1e-9);
  EXPECT_NEAR(b.X, 85, 1e-9);
  EXPECT_NEAR(b.Y, 30, 1e-9);

  // The child's own section then writes the rotation it received.
  a.Parent = group.get();
  auto childCell = convertGliffyObject(converter, a, group.get());
  EXPECT_EQ(childCell->Style,
            "shadow=0;strokeWidth=0;strokeColor=none;fillColor=;opacity=0;rotation=90;gliffyId=a;");
}

// Only a group that writes its own rotation piece turns its children: a
// rotated shape keeps its label child, and a group whose translation already
// holds a rotation leaves its members alone.
TEST(RotationSection, ChildrenStayWhenNoGroupRotationPieceIsWritten) {
  const struct {
    const char* name;
    const char* uid;  // a box is no group; an empty uid with a shape child is one
    const char* style;
    const char* expected;
  } cases[] = {
      {"rotated shape", "com.example.box", "shape=box;", "shape=box;rotation=90;"},
      {"group with translated rotation", "", "rotation=10;", "rotation=100;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GliffyDiagramConverter converter("");
    auto obj = makeObject("o", c.uid);
    obj->Width = 200;
    obj->Height = 100;
    obj->Rotation = 90;
    obj->Children.push_back(makeShapeChild("a", 10, 20));
    // Guards the setup: if a row were classed the other way, its unchanged child would prove
    // nothing about the rule under test.
    ASSERT_EQ(obj->isGroup(), std::string(c.uid).empty());
    MxCell* cell = converter.drawioDiagram().NewCell();
    cell->Geometry = MxGeometry{0, 0, 200, 100, 0, "", {}, {}, {}};
    ObjectConversion conv(converter, *obj, cell);
    conv.style = c.style;

    applyRotationSection(conv);

    EXPECT_EQ(conv.style, c.expected);
    const GliffyObject& child = *obj->Children.front();
    EXPECT_EQ(child.X, 10);
    EXPECT_EQ(child.Y, 20);
    EXPECT_EQ(child.Rotation, 0);
  }
}

TEST(RotationSection, TranslationRotationThroughTheWholeConversion) {
  // The table entry brings rotation=90 into the style before the section runs, and the object's
  // own 45 is added to it, giving 135.
  TranslationTableScope scope("com.example.turned=turned;rotation=90\n");
  GliffyDiagramConverter converter("");
  auto obj = makeShapeChild("t", 0, 0);
  obj->UID = "com.example.turned";
  obj->Rotation = 45;
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  // Rewritten in place: no second rotation piece after the shape's pieces.
  EXPECT_EQ(cell->Style,
            "shape=turned;rotation=135;shadow=0;strokeWidth=0;strokeColor=none;fillColor=;"
            "opacity=0;gliffyId=t;");
}

TEST(RotationSection, LineGetsNoRotationPiece) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto line = makeObject("l");
  // The angle is not zero, so a missing rotation piece comes from the object being a line and not
  // from there being nothing to write.
  line->Rotation = 30;
  line->graphic = std::make_unique<Graphic>();
  line->graphic->Type = "Line";
  line->graphic->Put(std::make_unique<GliffyLine>());
  auto cell = convertGliffyObject(converter, *line, nullptr);
  EXPECT_TRUE(cell->Edge);
  EXPECT_EQ(cell->Style.find("rotation"), std::string::npos) << cell->Style;
}

TEST(RotationSection, RotatedGroupThroughTheWholeConversion) {
  TranslationTableScope scope(nullptr);
  const std::string json = testing::readFixture("rotation-group-children.gliffy");
  // Stops here if the fixture cannot be read, before an empty document is converted. In the
  // expected text the group has no x or y, because zero coordinates are left out.
  ASSERT_FALSE(json.empty());
  // Children turned about the group's corner; only the group, the one
  // top-level cell, moves to the origin.
  EXPECT_EQ(
      rootOf(convertDocument(json)),
      R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell>)"
      R"(<mxCell id="g" style="group;rotation=90;gliffyId=g;" vertex="1" parent="1">)"
      R"(<mxGeometry as="geometry" width="200" height="100"></mxGeometry>)"
      R"(</mxCell><mxCell id="a" style="shadow=0;strokeWidth=2;fillColor=#FFFFFF;)"
      R"(strokeColor=#333333;opacity=100;rotation=105;gliffyId=a;" vertex="1" parent="g">)"
      R"(<mxGeometry as="geometry" x="65" y="40" width="30" height="40"></mxGeometry></mxCell>)"
      R"(<mxCell id="b" style="shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;)"
      R"(opacity=100;rotation=90;gliffyId=b;" vertex="1" parent="g">)"
      R"(<mxGeometry as="geometry" x="40" y="140" width="20" height="20"></mxGeometry></mxCell>)");
}

}  // namespace
}  // namespace wendlow
