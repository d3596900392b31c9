/*
 * Checks how a Gliffy text becomes an mxGraph cell, and above all how its geometry depends on the
 * parent. With no parent, in a group or under a cell without geometry, the text keeps its own box;
 * on a line it becomes a label with a relative position; in a selection it covers the parent. Most
 * cases build objects by hand, link them through the raw Parent pointer and inspect the cell that
 * convertGliffyObject returns. The last one converts a whole fixture and compares the written XML.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::convertDocument;
using testing::makeObject;
using testing::rootOf;
using testing::TranslationTableScope;

// A wrapping, right-aligned text placed in the middle, paddings 2.
std::unique_ptr<GliffyObject> makeText(std::string id, double x, double y, double w, double h) {
  auto obj = makeObject(std::move(id));
  obj->X = x;
  obj->Y = y;
  obj->Width = w;
  obj->Height = h;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Text";
  auto text = std::make_unique<GliffyText>();
  text->HTML = "Hi";
  text->VPosition = "none";
  text->Valign = "middle";
  text->HPosition = "none";
  text->Halign = "right";
  text->PaddingLeft = text->PaddingRight = text->PaddingTop = text->PaddingBottom = 2;
  text->Overflow = "none";
  // Put takes ownership and leaves the local pointer empty, so tests that need another alignment,
  // padding or line position change the text through graphic->Text() afterwards.
  obj->graphic->Put(std::move(text));
  return obj;
}

// Each inner vector is one point, x before y. A text's Parent is a raw pointer, so the returned
// line must outlive the conversion of any text that points to it.
std::unique_ptr<GliffyObject> makeLine(std::vector<std::vector<double>> path) {
  auto line = makeObject("line");
  line->graphic = std::make_unique<Graphic>();
  line->graphic->Type = "Line";
  line->graphic->Put(std::make_unique<GliffyLine>());
  line->graphic->Line()->ControlPath.assign(path);
  return line;
}

// The div is 3 narrower than the text: 100 gives 97 here, and 60 gives 57 in the line label case.
// Paddings play no part, as the selection case expects the same 97 with paddings of 6.
constexpr const char* kHiValue =
    "<div style='width: 97px;height:auto;word-break: break-word;'>Hi</div>";

// A rotation of 0 adds no key, while 30 puts rotation=30 between the text prefix and the label
// part. Both parts bring html=1;nl2Br=0;, hence the repetition. Each side padding is lowered by 2
// on its way to the style, so 2 becomes a spacing of 0.
TEST(TextRule, TopLevelTextIsAVertexWithItsOwnGeometry) {
  struct Case {
    double rotation;
    const char* expected;
  } cases[] = {
      {0,
       "text;html=1;nl2Br=0;html=1;nl2Br=0;verticalAlign=middle;align=right;spacingLeft=0;"
       "spacingRight=0;whiteSpace=wrap;gliffyId=T;"},
      {30,
       "text;html=1;nl2Br=0;rotation=30;html=1;nl2Br=0;verticalAlign=middle;align=right;"
       "spacingLeft=0;spacingRight=0;whiteSpace=wrap;gliffyId=T;"},
  };
  for (const auto& c : cases) {
    // A conversion lowers the paddings stored in the text, so each round builds a new one. The
    // scope is declared before the converter and is therefore destroyed after it, which brings the
    // old working directory back last.
    TranslationTableScope scope(nullptr);
    GliffyDiagramConverter converter("");
    auto text = makeText("T", 10, 20, 100, 40);
    text->Rotation = c.rotation;
    auto cell = convertGliffyObject(converter, *text, nullptr);
    EXPECT_TRUE(cell->Vertex);
    EXPECT_FALSE(cell->Edge);
    EXPECT_EQ(cell->Value, kHiValue);
    EXPECT_EQ(cell->Style, c.expected);
    ASSERT_TRUE(cell->Geometry);
    EXPECT_EQ(cell->Geometry->X, 10);
    EXPECT_EQ(cell->Geometry->Y, 20);
    EXPECT_EQ(cell->Geometry->Width, 100);
    EXPECT_EQ(cell->Geometry->Height, 40);
    EXPECT_EQ(cell->Geometry->Relative, 0);
  }
}

TEST(TextRule, LineLabelIsCentredOnTheLineWithTheStageBackground) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  // The label's background comes from the stage, so it has to be set before the text is converted.
  converter.gliffyDiagram().stage.Background = "#FFFFFF";
  auto line = makeLine({{0, 0}, {100, 0}});
  // The text's own position and height must not show up in the geometry below; only the width of
  // 60 survives, as the 57px in the value.
  auto text = makeText("t", 40, 5, 60, 20);
  text->graphic->Text()->LineTValue = 0.25;
  text->Parent = line.get();

  auto cell = convertGliffyObject(converter, *text, line.get());
  // The HTML's right alignment gives way to a centred label.
  EXPECT_EQ(cell->Style,
            "text;html=1;nl2Br=0;labelBackgroundColor=#FFFFFF;html=1;nl2Br=0;verticalAlign=middle;"
            "align=center;spacingLeft=0;spacingRight=0;whiteSpace=wrap;gliffyId=t;");
  EXPECT_EQ(cell->Value, "<div style='width: 57px;height:auto;word-break: break-word;'>Hi</div>");
  ASSERT_TRUE(cell->Geometry);
  const MxGeometry& geo = *cell->Geometry;
  // Positions along the line run from -1 at the start to 1 at the end, so a LineTValue of 0.25
  // becomes 2 * 0.25 - 1 = -0.5.
  EXPECT_EQ(geo.X, -0.5);
  EXPECT_EQ(geo.Y, 0);
  EXPECT_EQ(geo.Width, 0);
  EXPECT_EQ(geo.Height, 0);
  EXPECT_EQ(geo.Relative, 1);
  ASSERT_TRUE(geo.SourcePoint);
  EXPECT_EQ(geo.SourcePoint->X, 0);
  EXPECT_EQ(geo.SourcePoint->Y, 0);
  // The role is still blank on the returned cell, although the written document in the last case
  // carries as="sourcePoint".
  EXPECT_EQ(geo.SourcePoint->As, "");
}

// The offset turns with the direction of travel, with y growing downwards: going right moves a
// label by +y, left by -y, down by -x and up by +x, and a negative value reverses this. It lies on
// one axis even when the two points compared are slanted, as from (0, 0) to (100, 50), which gives
// (0, 10).
TEST(TextRule, LineLabelOffsetFollowsTheChosenSegment) {
  struct Case {
    const char* name;
    std::optional<double> perp;
    const char* cardinality;
    std::vector<std::vector<double>> path;
    double lblX, lblY;
  };
  // Here "begin" compares (0, 0) with (0, 50), a downward step, and "end" compares (0, 50) with
  // (100, 50), a step to the right. The same value of 10 thus gives (-10, 0) for one and (0, 10)
  // for the other.
  const std::vector<std::vector<double>> elbow = {{0, 0}, {0, 50}, {100, 50}};
  const Case cases[] = {
      {"no perpendicular value", std::nullopt, "", {{0, 0}, {100, 0}}, 0, 0},
      {"left to right", 10, "", {{0, 0}, {100, 0}}, 0, 10},
      {"right to left", 10, "", {{100, 0}, {0, 0}}, 0, -10},
      {"negative value keeps its sign", -10, "", {{0, 0}, {100, 0}}, 0, -10},
      {"begin on a vertical segment", 10, "begin", elbow, -10, 0},
      {"begin on an upward segment", 10, "begin", {{0, 50}, {0, 0}, {100, 0}}, 10, 0},
      {"end on a horizontal segment", 10, "end", elbow, 0, 10},
      // Without a cardinality the whole line counts, end against start.
      {"unknown cardinality", 10, "middle", elbow, 0, 10},
      {"a single point", 10, "", {{0, 0}}, 0, 0},
      {"a point without its y", 10, "", {{0, 0}, {100}}, 0, 0},
      {"begin on a short second point", 10, "begin", {{0, 0}, {5}, {100, 50}}, 0, 0},
  };
  for (const auto& c : cases) {
    TranslationTableScope scope(nullptr);
    GliffyDiagramConverter converter("");
    auto line = makeLine(c.path);
    auto text = makeText("t", 0, 0, 60, 20);
    // With a LineTValue of 1 the expected X is 1 in every case, which shows that the sideways
    // offset leaves the position along the line alone.
    text->graphic->Text()->LineTValue = 1;
    text->graphic->Text()->LinePerpValue = c.perp;
    text->graphic->Text()->CardinalityType = c.cardinality;
    text->Parent = line.get();
    auto cell = convertGliffyObject(converter, *text, line.get());
    // A failed ASSERT leaves the whole test, so the pointers are not dereferenced below, but the
    // remaining cases do not run either.
    ASSERT_TRUE(cell->Geometry && cell->Geometry->SourcePoint) << c.name;
    EXPECT_EQ(cell->Geometry->X, 1) << c.name;
    EXPECT_EQ(cell->Geometry->SourcePoint->X, c.lblX) << c.name;
    EXPECT_EQ(cell->Geometry->SourcePoint->Y, c.lblY) << c.name;
  }
}

TEST(TextRule, LineLabelWithoutItsPayloads) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");  // empty stage background
  // A "Line" parent that lost its path, and a text that lost its text.
  auto line = makeLine({});
  // Only the payload goes; Type still says "Line". The object therefore still counts as a line,
  // and the conversion has to cope with the empty slot.
  line->graphic->slot<GliffyLine>().reset();
  auto text = makeText("t", 0, 0, 60, 20);
  text->graphic->slot<GliffyText>().reset();
  text->Parent = line.get();

  auto cell = convertGliffyObject(converter, *text, line.get());
  // Without its GliffyText the cell loses alignment, spacing and wrapping, yet it is still styled
  // as a line label. The background key is written even when the stage has no colour.
  EXPECT_EQ(cell->Style, "text;html=1;nl2Br=0;labelBackgroundColor=;html=1;nl2Br=0;gliffyId=t;");
  EXPECT_EQ(cell->Value, "");
  ASSERT_TRUE(cell->Geometry && cell->Geometry->SourcePoint);
  EXPECT_EQ(cell->Geometry->X, 0);
  EXPECT_EQ(cell->Geometry->Relative, 1);

  // With the text back but the path still missing, the offset stays (0, 0).
  auto labelled = makeText("u", 0, 0, 60, 20);
  labelled->graphic->Text()->LinePerpValue = 10;
  labelled->graphic->Text()->LineTValue = 0.5;
  labelled->Parent = line.get();
  auto labelledCell = convertGliffyObject(converter, *labelled, line.get());
  ASSERT_TRUE(labelledCell->Geometry && labelledCell->Geometry->SourcePoint);
  EXPECT_EQ(labelledCell->Geometry->X, 0);
  EXPECT_EQ(labelledCell->Geometry->SourcePoint->X, 0);
  EXPECT_EQ(labelledCell->Geometry->SourcePoint->Y, 0);
}

// Converting the selection also lowers the child's paddings, so the order of the two conversions
// matters. First 6 drops to 4, and the left side shows 10 more: 14 and 4. The second conversion
// lowers 4 to 2 on both sides, so the extra 10 was never stored in the text.
TEST(TextRule, SelectionShowsItsTextTwiceAndTheTextCellCoversIt) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto selection = makeObject("s", "com.gliffy.shape.basic.basic_v1.default.selection");
  selection->X = 50;
  selection->Y = 60;
  selection->Width = 300;
  selection->Height = 200;
  selection->graphic = std::make_unique<Graphic>();
  selection->graphic->Type = "Shape";
  selection->graphic->Put(std::make_unique<GliffyShape>());
  auto child = makeText("t", 10, 12, 100, 30);
  // Both references stay valid after the move into Children, because moving a unique_ptr transfers
  // ownership without moving the object it points to.
  GliffyText& text = *child->graphic->Text();
  text.Halign = "center";
  text.PaddingLeft = text.PaddingRight = 6;
  child->Parent = selection.get();
  GliffyObject& textObj = *child;
  selection->Children.push_back(std::move(child));

  auto selectionCell = convertGliffyObject(converter, *selection, nullptr);
  EXPECT_EQ(selectionCell->Value, kHiValue);
  const std::string selectionLabel =
      "html=1;nl2Br=0;verticalAlign=middle;align=center;spacingLeft=14;spacingRight=4;"
      "whiteSpace=wrap;gliffyId=s;";
  EXPECT_TRUE(selectionCell->Style.ends_with(selectionLabel)) << selectionCell->Style;

  // Styled again as a cell of its own, with the paddings already lowered once.
  auto cell = convertGliffyObject(converter, textObj, selection.get());
  EXPECT_EQ(cell->Style,
            "text;html=1;nl2Br=0;html=1;nl2Br=0;verticalAlign=middle;align=center;spacingLeft=2;"
            "spacingRight=2;whiteSpace=wrap;gliffyId=t;");
  EXPECT_EQ(cell->Value, kHiValue);
  ASSERT_TRUE(cell->Geometry);
  // The cell takes the selection's 300 by 200 from its origin, not the child's own 10, 12, 100 and
  // 30. Relative is 1 as for a line label, but there is no source point.
  EXPECT_EQ(cell->Geometry->X, 0);
  EXPECT_EQ(cell->Geometry->Y, 0);
  EXPECT_EQ(cell->Geometry->Width, 300);
  EXPECT_EQ(cell->Geometry->Height, 200);
  EXPECT_EQ(cell->Geometry->Relative, 1);
  EXPECT_FALSE(cell->Geometry->SourcePoint);
}

TEST(TextRule, TextKeepsItsOwnGeometryInAGroupOrUnderACellWithoutGeometry) {
  TranslationTableScope scope(nullptr);
  GliffyDiagramConverter converter("");
  auto group = makeObject("g");
  group->Width = 300;
  group->Height = 200;
  group->Children.push_back(makeObject("first"));  // not a text: makes the object a group
  auto bare = makeObject("bare");
  bare->Width = 300;
  bare->Height = 200;
  bare->graphic = std::make_unique<Graphic>();  // empty type: a cell without geometry
  // The parent's cell is stored in MxObject so that the conversion of the text can find it and see
  // that it has no geometry to cover.
  bare->MxObject = convertGliffyObject(converter, *bare, nullptr);
  ASSERT_FALSE(bare->MxObject->Geometry);

  for (GliffyObject* parent : {group.get(), bare.get()}) {
    auto text = makeText("t", 5, 6, 50, 20);
    text->Parent = parent;
    auto cell = convertGliffyObject(converter, *text, parent);
    ASSERT_TRUE(cell->Geometry) << parent->ID;
    EXPECT_EQ(cell->Geometry->X, 5) << parent->ID;
    EXPECT_EQ(cell->Geometry->Y, 6) << parent->ID;
    EXPECT_EQ(cell->Geometry->Width, 50) << parent->ID;
    EXPECT_EQ(cell->Geometry->Height, 20) << parent->ID;
    EXPECT_EQ(cell->Geometry->Relative, 0) << parent->ID;
    EXPECT_EQ(cell->Style.find("labelBackgroundColor"), std::string::npos) << parent->ID;
  }
}

// A label in the middle (a lineTValue of 0 reads as the middle) and one at the
// end of a line whose last segment runs upwards, so it moves 10 sideways.
TEST(TextRule, LineLabelThroughTheWholeConversion) {
  TranslationTableScope scope(nullptr);
  // The fixture is read after the scope has changed the working directory, so WENDLOW_FIXTURES_DIR
  // must be an absolute path. A missing file reads as empty text, which the next line catches.
  const std::string json = testing::readFixture("label-line-middle-and-end.gliffy");
  ASSERT_FALSE(json.empty());
  const std::string root = rootOf(convertDocument(json));
  // The line's own cell: only the html piece from its labels.
  EXPECT_NE(root.find(R"(rounded=0;html=1;nl2Br=0;gliffyId=line;)"), std::string::npos) << root;
  const size_t labels = root.find(R"(<mxCell id="middle")");
  ASSERT_NE(labels, std::string::npos) << root;
  // The comparison runs to the end of the root, so an extra cell after the two labels fails as
  // well. Zero coordinates are left out of the XML: the middle label has no x, and its point has
  // neither x nor y.
  EXPECT_EQ(root.substr(labels),
            R"(<mxCell id="middle" value="&lt;div style=&#39;width: 37px;height:auto;)"
            R"(word-break: break-word;&#39;&gt;&lt;div align=&#34;left&#34;&gt;Yes&lt;/div&gt;)"
            R"(&lt;/div&gt;" style="text;html=1;nl2Br=0;labelBackgroundColor=#ffffff;html=1;)"
            R"(nl2Br=0;verticalAlign=middle;align=center;spacingLeft=0;spacingRight=0;)"
            R"(whiteSpace=wrap;gliffyId=middle;" vertex="1" parent="line">)"
            R"(<mxGeometry as="geometry" relative="1"><mxPoint as="sourcePoint"></mxPoint>)"
            R"(</mxGeometry></mxCell>)"
            R"(<mxCell id="end" value="&lt;div style=&#39;width: 26px;height:auto;)"
            R"(word-break: break-word;&#39;&gt;&lt;div&gt;1..*&lt;/div&gt;&lt;/div&gt;" )"
            R"(style="text;html=1;nl2Br=0;labelBackgroundColor=#ffffff;html=1;nl2Br=0;)"
            R"(verticalAlign=middle;align=center;spacingLeft=0;spacingRight=0;gliffyId=end;" )"
            R"(vertex="1" parent="line"><mxGeometry as="geometry" x="1" relative="1">)"
            R"(<mxPoint x="10" as="sourcePoint"></mxPoint></mxGeometry></mxCell>)");
}

}  // namespace
}  // namespace wendlow
