/*
 * Checks which style pieces shapes, mindmaps, images, SVGs and links receive, and in which order.
 * A test installs a translation table, builds an object whose graphic holds the payloads in
 * question, and passes it to convertGliffyObject; the cell's complete style string is then
 * compared, so an extra, missing or moved piece fails. Pieces that the translation already
 * supplies come first and hold back the matching piece of the object. SVG payloads only carry an
 * id, so their text has to be placed in the converter's embedded resources before the conversion.
 * The last test runs a fixture through the whole document conversion.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::makeObject;
using testing::TranslationTableScope;

// The translation tables below spell this key out again, because a pointer constant cannot be
// joined to a string literal. Change both together, or the lookup misses and the rows test an
// untranslated shape.
constexpr const char* kRectangle = "com.gliffy.shape.basic.basic_v1.default.rectangle";

// A plain 120 x 60 shape: width 2, #333333 on #FFFFFF, fully opaque.
std::unique_ptr<GliffyObject> makeShape(const std::string& uid, const char* type = "Shape") {
  // The id returns as "gliffyId=7;", the closing piece of the styles expected for this object.
  auto obj = makeObject("7", uid);
  obj->X = 10;
  obj->Y = 20;
  obj->Width = 120;
  obj->Height = 60;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = type;
  auto shape = std::make_unique<GliffyShape>();
  shape->StrokeWidth = 2;
  shape->StrokeColor = "#333333";
  shape->FillColor = "#FFFFFF";
  // Opacity is a fraction here and a percentage in the style: 1 becomes opacity=100 and 0.5
  // becomes opacity=50.
  shape->Opacity = 1;
  obj->graphic->Put(std::move(shape));
  return obj;
}

// One row of the shape table: the object's uid, a change to the plain shape, the translation in
// force and the resulting style.
struct ShapeCase {
  const char* name;
  const char* uid;
  // A plain function pointer, so the lambdas in the rows must not capture anything. It gets the
  // object as well as the shape, since one row has to change the object's width.
  void (*setup)(GliffyObject&, GliffyShape&);
  const char* table;  // translation file content; null for no file
  const char* expected;
};

// For rows that leave the plain shape as it is. The loop calls setup without a null check, so a
// row cannot simply pass null.
void keep(GliffyObject&, GliffyShape&) {}

TEST(ShapeRule, WritesPiecesInOrderWithContainsTests) {
  // The rows pair a rule with its exceptions. A stroke width of 0.4 is written as 0 and brings
  // strokeColor=none, yet a chevron keeps its own colour. A no_fill id drops both the fill and the
  // stroke colour, while a chevron keeps the fill and loses only the stroke colour. The
  // subroutine's size piece depends on the width and is left out when that is 0.
  const ShapeCase cases[] = {
      {"plain", "", keep, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;gliffyId=7;"},
      {"drop shadow", "", [](GliffyObject&, GliffyShape& s) { s.DropShadow = true; }, nullptr,
       "shadow=1;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;gliffyId=7;"},
      // Width rounds to 0: "strokeColor=none;" also suppresses the shape's own colour.
      {"thin stroke", "", [](GliffyObject&, GliffyShape& s) { s.StrokeWidth = 0.4; }, nullptr,
       "shadow=0;strokeWidth=0;strokeColor=none;fillColor=#FFFFFF;opacity=100;gliffyId=7;"},
      {"thin chevron", "com.gliffy.shape.basic.basic_v1.default.chevron",
       [](GliffyObject&, GliffyShape& s) { s.StrokeWidth = 0.4; }, nullptr,
       "shadow=0;strokeWidth=0;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;gliffyId=7;"},
      {"no_fill tid", "",
       [](GliffyObject&, GliffyShape& s) { s.TID = "com.gliffy.stencil.rectangle.no_fill_x"; },
       nullptr, "shadow=0;strokeWidth=2;fillColor=none;opacity=100;gliffyId=7;"},
      {"no_fill chevron", "com.gliffy.shape.basic.basic_v1.default.chevron",
       [](GliffyObject&, GliffyShape& s) { s.TID = "com.gliffy.stencil.rectangle.no_fill_x"; },
       nullptr, "shadow=0;strokeWidth=2;fillColor=#FFFFFF;opacity=100;gliffyId=7;"},
      {"fill none", "", [](GliffyObject&, GliffyShape& s) { s.FillColor = "none"; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=none;pointerEvents=0;strokeColor=#333333;opacity=100;"
       "gliffyId=7;"},
      {"empty fill", "", [](GliffyObject&, GliffyShape& s) { s.FillColor = ""; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=;strokeColor=#333333;opacity=100;gliffyId=7;"},
      {"fill colour is stroke", "com.gliffy.stencil.rectangle.no_fill_line_bottom_2px_off", keep,
       nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#FFFFFF;opacity=100;gliffyId=7;"},
      {"half opaque", "", [](GliffyObject&, GliffyShape& s) { s.Opacity = 0.5; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=50;gliffyId=7;"},
      {"no opacity", "", [](GliffyObject&, GliffyShape& s) { s.Opacity = 0; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=0;gliffyId=7;"},
      {"gradient", kRectangle,
       [](GliffyObject&, GliffyShape& s) {
         s.Gradient = true;
         // The expected gradientColor is lighter than this fill: red goes from 33 to DD, while 66
         // and 99 both end at FF. The default white would leave no room to see the change.
         s.FillColor = "#336699";
       },
       nullptr,
       "shadow=0;strokeWidth=2;fillColor=#336699;strokeColor=#333333;"
       "gradientColor=#DDFFFF;gradientDirection=north;opacity=100;gliffyId=7;"},
      // Venn circles keep neither their gradient (flat ones) nor their opacity.
      {"venn flat", "com.gliffy.shape.venn.flat.venn_v1.default.circle",
       [](GliffyObject&, GliffyShape& s) { s.Gradient = true; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;gliffyId=7;"},
      {"dashed", "", [](GliffyObject&, GliffyShape& s) { s.DashStyle = "4,2"; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;"
       "dashed=1;fixDash=1;dashPattern=4 2;gliffyId=7;"},
      {"subroutine", "com.gliffy.shape.flowchart.flowchart_v1.default.subroutine", keep, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;size=0.0833;"
       "gliffyId=7;"},
      {"subroutine without width", "com.gliffy.shape.flowchart.flowchart_v1.default.subroutine",
       [](GliffyObject& o, GliffyShape&) { o.Width = 0; }, nullptr,
       "shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;opacity=100;gliffyId=7;"},
      {"built-in translation", "gshape.aws_v3.database.Amazon_RDS_PostgreSQL_instance_light_bg",
       keep, "",
       "shape=mxgraph.aws4.rds_postgresql_instance;fillColor=#3334B9;"
       "shadow=0;strokeWidth=2;strokeColor=#333333;opacity=100;gliffyId=7;"},
      // Longer keys of the translation ("gradientColor", "strokeColor=none") count as present.
      {"translation suppresses", kRectangle,
       [](GliffyObject&, GliffyShape& s) { s.Gradient = true; },
       "com.gliffy.shape.basic.basic_v1.default.rectangle="
       "ellipse;shadow=1;strokeWidth=3;strokeColor=none;gradientColor=red;opacity=20\n",
       "shape=ellipse;shadow=1;strokeWidth=3;strokeColor=none;gradientColor=red;opacity=20;"
       "fillColor=#FFFFFF;gliffyId=7;"},
      // The tests are exact: "shadowColor" is not "shadow=", "fillOpacity" holds no
      // "opacity"; a translated fill skips the whole fill step, pointerEvents included.
      {"translation near misses", kRectangle,
       [](GliffyObject&, GliffyShape& s) { s.FillColor = "none"; },
       "com.gliffy.shape.basic.basic_v1.default.rectangle="
       "ellipse;shadowColor=#111111;fillColor=#EEEEEE;fillOpacity=40\n",
       "shape=ellipse;shadowColor=#111111;fillColor=#EEEEEE;fillOpacity=40;"
       "shadow=0;strokeWidth=2;strokeColor=#333333;opacity=100;gliffyId=7;"},
  };
  for (const auto& c : cases) {
    // Installed per row and undone at the end of the iteration, so one row's translations do not
    // reach the next.
    TranslationTableScope scope(c.table);
    GliffyDiagramConverter converter("");
    // Built anew for each row because setup modifies the object; a shared one would carry changes
    // such as a thin stroke into the rows that follow.
    auto obj = makeShape(c.uid);
    c.setup(*obj, *obj->graphic->Shape());
    auto cell = convertGliffyObject(converter, *obj, nullptr);
    EXPECT_EQ(cell->Style, c.expected) << c.name;
    EXPECT_TRUE(cell->Vertex) << c.name;
    EXPECT_FALSE(cell->Edge) << c.name;
  }
}

// A mindmap is styled from the shape payload. When that is absent the result is that of an empty
// record: width 0, hence strokeColor=none, an empty fill and opacity 0.
TEST(ShapeRule, MindmapWithoutShapePayloadUsesEmptyRecord) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto obj = makeShape("", "Mindmap");
  // makeShape fills this slot whatever the type, so it has to be emptied here; otherwise the
  // record with width 2 and #333333 would still be there to read.
  obj->graphic->slot<GliffyShape>().reset();
  obj->graphic->Put(std::make_unique<GliffyMindmap>());  // never read
  // Values that would stand out in the style: a strokeWidth=5 or #123456 there would mean the
  // mindmap payload had been used.
  obj->graphic->Mindmap()->StrokeWidth = 5;
  obj->graphic->Mindmap()->FillColor = "#123456";
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  EXPECT_EQ(cell->Style,
            "shadow=0;strokeWidth=0;strokeColor=none;fillColor=;opacity=0;gliffyId=7;");
  EXPECT_TRUE(cell->Vertex);
}

// Builds a graphic of the given type with the payloads a case needs.
struct ImageCase {
  const char* name;
  const char* type;
  // Null and empty differ: null means no Image payload at all, while an empty text gives a payload
  // without a usable address.
  const char* url;  // Image payload when not null
  bool svgID;       // Svg payload with embeddedResourceId 5
  const char* table;
  const char* expected;
  // Whether the cell is marked as a vertex. It is false only for the link that has neither payload
  // and so gets no shape piece.
  bool vertex;
};

TEST(ImageRules, ImageSvgAndFallback) {
  // The key equals the uid given to the objects below, so the table applies wherever a rule
  // consults it. Images and popup notes take mxgraph.custom from it; the Svg rows and the links
  // with a picture keep shape=image although the same table is installed.
  constexpr const char* kTable = "gshape.custom=mxgraph.custom;aspect=fixed\n";
  // A semicolon ends a style entry, so ";base64" is cut from data addresses:
  // "data:image/png;base64,AAAA" becomes "data:image/png,AAAA", and a doubled marker goes
  // completely. An address without the marker passes unchanged. For a link, a non-empty image
  // address wins over the SVG, and an empty one falls back to it.
  const ImageCase cases[] = {
      {"image", "Image", "data:image/png;base64,AAAA", false, nullptr,
       "shape=;image=data:image/png,AAAA;gliffyId=p;", true},
      {"translated image", "Image", "http://x/a.png", false, kTable,
       "shape=mxgraph.custom;aspect=fixed;image=http://x/a.png;gliffyId=p;", true},
      {"image without payload", "Image", nullptr, false, nullptr, "shape=;image=;gliffyId=p;",
       true},
      {"svg", "Svg", nullptr, true, nullptr,
       "shape=image;imageAspect=0;image=data:image/svg+xml,PHN2Zy8+;gliffyId=p;", true},
      {"svg without payload", "Svg", nullptr, false, kTable,
       "shape=image;imageAspect=0;gliffyId=p;", true},
      {"link with image", "Link", "data:image/png;base64;base64,QQ==", true, kTable,
       "shape=image;imageAspect=0;image=data:image/png,QQ==;gliffyId=p;", true},
      {"link with empty url takes svg", "Link", "", true, kTable,
       "shape=image;imageAspect=0;image=data:image/svg+xml,PHN2Zy8+;gliffyId=p;", true},
      {"popup note translated", "PopupNote", "", false, kTable,
       "shape=mxgraph.custom;aspect=fixed;gliffyId=p;", true},
      {"link with nothing", "Link", nullptr, false, nullptr, "gliffyId=p;", false},
  };
  for (const auto& c : cases) {
    TranslationTableScope scope(c.table);
    GliffyDiagramConverter converter("");
    // The resource holds raw SVG text, and encoding happens during conversion: "<svg/>" is
    // expected back as PHN2Zy8+. It is present in every row, so rows without an Svg payload also
    // show that it is not picked up by itself.
    converter.gliffyDiagram().embeddedResources.Resources.push_back({5, "image/svg+xml", "<svg/>"});
    auto obj = makeObject("p", "gshape.custom");
    obj->Width = 30;
    obj->Height = 40;
    obj->graphic = std::make_unique<Graphic>();
    obj->graphic->Type = c.type;
    if (c.url) {
      obj->graphic->Put(std::make_unique<GliffyImage>());
      obj->graphic->Image()->URL = c.url;
    }
    if (c.svgID) {
      obj->graphic->Put(std::make_unique<GliffySvg>());
      obj->graphic->Svg()->EmbeddedResourceID = 5;
    }
    auto cell = convertGliffyObject(converter, *obj, nullptr);
    EXPECT_EQ(cell->Style, c.expected) << c.name;
    EXPECT_EQ(cell->Vertex, c.vertex) << c.name;
    EXPECT_FALSE(cell->Edge) << c.name;
    // Must be an ASSERT, because the next line dereferences the geometry. The link without a
    // picture is checked too: not being a vertex does not cost it its geometry.
    ASSERT_TRUE(cell->Geometry) << c.name;
    EXPECT_EQ(cell->Geometry->Width, 30) << c.name;
  }
}

// An id that matches no resource costs the cell only its image piece; the shape=image part and the
// vertex mark remain, for a link just as for an SVG.
TEST(ImageRules, SvgResourceThatNoneHasKeepsImageShape) {
  for (const char* type : {"Svg", "Link"}) {
    TranslationTableScope scope(nullptr);
    GliffyDiagramConverter converter("");
    converter.gliffyDiagram().embeddedResources.Resources.push_back({5, "image/svg+xml", "<svg/>"});
    auto obj = makeObject("s");
    obj->graphic = std::make_unique<Graphic>();
    obj->graphic->Type = type;
    obj->graphic->Put(std::make_unique<GliffySvg>());
    // The converter knows only resource 5, so the lookup for 6 runs over a list that is not empty
    // and still finds nothing.
    obj->graphic->Svg()->EmbeddedResourceID = 6;
    auto cell = convertGliffyObject(converter, *obj, nullptr);
    EXPECT_EQ(cell->Style, "shape=image;imageAspect=0;gliffyId=s;") << type;
    EXPECT_TRUE(cell->Vertex) << type;
  }
}

// The SVG text is encoded as stored: no whitespace or entity rewriting.
TEST(ImageRules, SvgEncodedExactlyAsStored) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  // The text holds a line break, a space, an entity and a two-byte UTF-8 character, each of which
  // a rewriting step would alter. The escape \xA9 ends properly because the "<" after it is not a
  // hex digit.
  converter.gliffyDiagram().embeddedResources.Resources.push_back(
      {9, "image/svg+xml", "<svg>\n &amp;\xC3\xA9</svg>"});
  auto obj = makeObject("s");
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Svg";
  obj->graphic->Put(std::make_unique<GliffySvg>());
  obj->graphic->Svg()->EmbeddedResourceID = 9;
  auto cell = convertGliffyObject(converter, *obj, nullptr);
  // The 20 stored bytes give 28 base64 characters with one "=" of padding. "<svg>" plus the line
  // break is PHN2Zz4K, and the bytes C3 A9 with the following "<" are w6k8. Any rewritten byte
  // would change this text.
  EXPECT_EQ(cell->Style,
            "shape=image;imageAspect=0;image=data:image/svg+xml,PHN2Zz4KICZhbXA7w6k8L3N2Zz4=;"
            "gliffyId=s;");
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// An SVG, a bitmap, a "Link" graphic holding the same SVG, and a shape with
// shadow, gradient, opacity and dashes.
TEST(ShapeRulesDocument, SvgImageLinkAndShape) {
  const std::string json = testing::readFixture("shape-svg-image-and-link.gliffy");
  // Ends the test when the fixture is missing or empty, rather than comparing the output of an
  // empty document.
  ASSERT_FALSE(json.empty());
  TranslationTableScope scope(nullptr);
  // Shared by cells 21 and 23: the SVG graphic and the link must produce the identical image
  // piece, so the two cells differ only in id and geometry.
  const std::string svg =
      "image=data:image/svg+xml,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4=;";
  EXPECT_EQ(
      testing::rootOf(testing::convertDocument(json)),
      R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell>)"
      R"(<mxCell id="21" style="shape=image;imageAspect=0;)" +
          svg +
          R"(gliffyId=21;" vertex="1" parent="1"><mxGeometry as="geometry" width="40" )"
          R"(height="60"></mxGeometry></mxCell>)"
          R"(<mxCell id="22" style="shape=;image=data:image/png,iVBORw0KGgo=;gliffyId=22;" )"
          R"(vertex="1" parent="1"><mxGeometry as="geometry" x="50" width="30" height="30">)"
          R"(</mxGeometry></mxCell>)"
          R"(<mxCell id="23" style="shape=image;imageAspect=0;)" +
          svg +
          R"(gliffyId=23;" vertex="1" parent="1"><mxGeometry as="geometry" x="90" width="30" )"
          R"(height="30"></mxGeometry></mxCell>)"
          R"(<mxCell id="24" style="shadow=1;strokeWidth=1;fillColor=#336699;strokeColor=#000000;)"
          R"(gradientColor=#DDFFFF;gradientDirection=north;opacity=75;dashed=1;fixDash=1;)"
          R"(dashPattern=4 2;gliffyId=24;" vertex="1" parent="1"><mxGeometry as="geometry" )"
          R"(x="130" width="30" height="30"></mxGeometry></mxCell>)");
}

}  // namespace
}  // namespace wendlow
