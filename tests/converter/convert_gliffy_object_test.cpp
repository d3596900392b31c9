/*
 * Checks what `convertGliffyObject` puts into a cell, depending on the object's graphic, its uid
 * and the translation table. Each test builds one object, converts it with a null third argument
 * and inspects the cell's style, geometry and vertex or edge flags. Tests that need translations
 * create a `TranslationTableScope` before the converter and give the converter no table; the
 * others pass `NoTranslationTable()`.
 */
#include "wendlow/converter/object_conversion.h"

#include <gtest/gtest.h>

#include "tests/converter/test_support.h"
#include "wendlow/wendlow.h"

namespace wendlow {
namespace {

using testing::makeObject;
using testing::TranslationTableScope;

// Tests without a table of their own translate with none, whatever the
// working directory holds.

std::unique_ptr<Graphic> graphicOfType(std::string type) {
  // Sets the type alone. A test that needs the matching shape or link data has to `Put` it
  // afterwards.
  auto graphic = std::make_unique<Graphic>();
  graphic->Type = std::move(type);
  return graphic;
}

TEST(ConvertGliffyObject, EmptyGraphicTypeGivesACellWithOnlyItsId) {
  GliffyDiagramConverter converter("", NoTranslationTable());
  auto obj = makeObject("e1");
  // The object has a position and a width, so the missing geometry below is due to the empty type
  // and not to an empty object.
  obj->X = 5;
  obj->Width = 10;
  obj->graphic = graphicOfType("");
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_EQ(cell->ID, "e1");
  EXPECT_FALSE(cell->Geometry);
  EXPECT_EQ(cell->Style, "");
  EXPECT_FALSE(cell->Vertex || cell->Edge);
}

TEST(ConvertGliffyObject, EmptyIdIsLeftForTheGraphToNumber) {
  GliffyDiagramConverter converter("", NoTranslationTable());
  auto obj = makeObject("");
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_EQ(cell->ID, "");
  EXPECT_EQ(cell->Style, "gliffyId=;");
  // The object keeps a reference to its own cell, even when that cell has no id yet.
  EXPECT_EQ(obj->MxObject, cell);
}

TEST(ConvertGliffyObject, GeometryIsTheObjectsCorrectedByItsCoordinateFix) {
  GliffyDiagramConverter converter("", NoTranslationTable());
  auto obj = makeObject("db", "com.gliffy.shape.flowchart.flowchart_v1.default.database");
  obj->X = 10;
  obj->Y = 20;
  obj->Width = 100;
  obj->Height = 40;
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  ASSERT_TRUE(cell->Geometry);
  EXPECT_EQ(cell->Geometry->X, 10);
  EXPECT_EQ(cell->Geometry->Y, 20);
  EXPECT_EQ(cell->Geometry->Width, 100);
  // 40 + 0.15 * 40 = 46; the position and the width stay as they were.
  EXPECT_DOUBLE_EQ(cell->Geometry->Height, 46);  // grows by 0.15 of its height
}

TEST(ConvertGliffyObject, GroupMarker) {
  TranslationTableScope table("com.gliffy.shape.basic.basic_v1.default.group=groupShape\n");
  // Only the start of the style is compared, because the marker, when present, comes first and the
  // graphic's own entries follow it.
  struct Case {
    const char* name;
    std::string uid;
    bool withGraphic;
    std::string expectedStyleStart;
  } cases[] = {
      // No graphic: always the marker.
      {"no graphic", "com.gliffy.shape.basic.basic_v1.default.group", false, "group;gliffyId=g;"},
      // A graphic but no translation: still the marker, then the graphic's rule.
      {"graphic, no translation", "", true, "group;"},
      // A graphic with a translation: no marker, the graphic's rule alone.
      {"graphic and translation", "com.gliffy.shape.basic.basic_v1.default.group", true,
       "shape=groupShape;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GliffyDiagramConverter converter("");
    auto obj = makeObject("g", c.uid);
    obj->Children.push_back(makeObject("child"));  // a child that is no text makes a group
    if (c.withGraphic) {
      obj->graphic = graphicOfType("Shape");
      obj->graphic->Put(std::make_unique<GliffyShape>());
    }
    ASSERT_TRUE(obj->isGroup());
    auto cell = convertGliffyObject(converter, *obj, nullptr);
    // `substr` shortens its result when the style is too short, so a missing marker fails the
    // comparison instead of throwing.
    EXPECT_EQ(cell->Style.substr(0, c.expectedStyleStart.size()), c.expectedStyleStart)
        << cell->Style;
    EXPECT_TRUE(cell->Vertex);
    EXPECT_EQ(cell->Value, "");  // a group has no label
  }
}

TEST(ConvertGliffyObject, UntranslatedLinkIsNeitherVertexNorEdge) {
  GliffyDiagramConverter converter("", NoTranslationTable());
  auto obj = makeObject("k");
  obj->Width = 30;
  obj->Height = 20;
  obj->graphic = graphicOfType("Link");
  obj->graphic->Put(std::make_unique<GliffyLink>());
  obj->graphic->Link()->Href = "http://example.com";
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_FALSE(cell->Vertex || cell->Edge);
  // The style holds the id alone: the link's address does not appear in it, though the geometry is
  // still filled in.
  EXPECT_EQ(cell->Style, "gliffyId=k;");
  ASSERT_TRUE(cell->Geometry);
  EXPECT_EQ(cell->Geometry->Width, 30);
}

TEST(ConvertGliffyObject, UnknownGraphicTypeWithTranslationFallsBackToItsShape) {
  TranslationTableScope table("u.thing=mxgraph.thing\n");
  GliffyDiagramConverter converter("");
  auto obj = makeObject("w", "u.thing");
  // No shape data is attached, so the style can come only from the translation of the uid:
  // `mxgraph.thing` becomes `shape=mxgraph.thing`.
  obj->graphic = graphicOfType("Whatever");
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_TRUE(cell->Vertex);
  EXPECT_EQ(cell->Style, "shape=mxgraph.thing;gliffyId=w;");
}

}  // namespace
}  // namespace wendlow
