/*
 * Exercises the conversion of Gliffy swimlane pools to draw.io cells at three depths: a hand-built
 * pool converted on its own, the swimlane rule called directly, and whole fixture documents turned
 * into XML. In the hand-built pools the first child is the header, which lends the pool its
 * colours, startSize and label but gets no cell; the children after it become lane cells. Each
 * test sets up a translation table scope before it converts, because the pool's leading style
 * comes from the table. The object tests look at the cells themselves, the document tests at the
 * ids, parents and order that import gives them.
 */
#include <string>

#include <gtest/gtest.h>

#include "object_builders.h"
#include "test_support.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow::testing {
namespace {

constexpr const char* kPool =
    "com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool";
// One table line: the UID, "=", the style and a line end. The style holds a "=" of its own, and
// the expected pool styles show that it arrives whole.
constexpr const char* kPoolTable =
    "com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool="
    "swimlane;collapsible=0\n";

// Position is compared with a tolerance because a turned lane's x and y may carry rounding from
// the rotation; sizes are only kept or swapped, so they must match exactly. The ASSERT returns
// from this helper only, so the calling test goes on after a missing geometry.
void expectGeometry(const MxCell& cell, double x, double y, double width, double height) {
  ASSERT_TRUE(cell.Geometry.has_value());
  EXPECT_NEAR(cell.Geometry->X, x, 1e-9);
  EXPECT_NEAR(cell.Geometry->Y, y, 1e-9);
  EXPECT_EQ(cell.Geometry->Width, width);
  EXPECT_EQ(cell.Geometry->Height, height);
  EXPECT_EQ(cell.Geometry->Relative, 0);
}

// A pool 300 × 200 whose header is 40 high and carries the pool's label.
std::unique_ptr<GliffyObject> makePool(double rotation) {
  // The header takes the top 40 of the 200, which leaves 160 for lanes. It is added first, so
  // callers that add lanes afterwards can rely on it being Children[0].
  auto pool = placed(makeObject("S", kPool), 100, 50, 300, 200);
  pool->Rotation = rotation;
  auto& header = addChild(*pool, placed(makeObject("H"), 0, 0, 300, 40));
  header.graphic = shapeGraphic(1, "#E6E6E6", "#000000");
  addChild(header, labelObject("HT", "Pool", 300));
  return pool;
}

TEST(SwimlaneRule, StylesThePoolFromItsHeaderAndMakesACellPerLane) {
  TranslationTableScope table(kPoolTable);
  GliffyDiagramConverter converter("");
  auto pool = makePool(0);
  auto& laneA = addChild(*pool, placed(makeObject("L2"), 0, 40, 300, 80));
  laneA.graphic = shapeGraphic(1, "#FFFFFF", "#000000");
  addChild(laneA, labelObject("LT", "Lane A", 300));
  // A lane without a label child gets an empty value and no label style.
  auto& laneB = addChild(*pool, placed(makeObject("L3"), 0, 120, 300, 80));
  // The fourth argument turns the shadow on, which shows as shadow=1 in this lane's style. Width
  // and colours differ from the first lane's too, so a mix-up between lanes would be noticed.
  laneB.graphic = shapeGraphic(2, "#EEEEEE", "#333333", true);

  auto cell = convertGliffyObject(converter, *pool, nullptr);

  EXPECT_TRUE(cell->Vertex);
  // The pieces come in a fixed order: table value, stack layout, header drawing, startSize from
  // the header's height of 40, label style, and gliffyId last.
  EXPECT_EQ(cell->Style,
            "swimlane;collapsible=0;childLayout=stackLayout;resizeParent=1;resizeParentMax=0;"
            "strokeWidth=1;shadow=0;fillColor=#E6E6E6;strokeColor=#000000;startSize=40;"
            "whiteSpace=wrap;html=1;nl2Br=0;verticalAlign=middle;align=center;spacingLeft=0;"
            "spacingRight=0;spacingTop=-5;spacingBottom=2;whiteSpace=wrap;gliffyId=S;");
  // The div is 297 wide, 3 less than the 300 of the header and its label.
  EXPECT_EQ(cell->Value,
            "<div style='width: 297px;height:auto;word-break: break-word;'>Pool</div>");
  expectGeometry(*cell, 100, 50, 300, 200);
  EXPECT_EQ(pool->MxObject, cell);
  EXPECT_EQ(pool->Children[0]->MxObject, nullptr) << "the header gets no cell";

  // The lanes were never converted by a call of their own; their cells come from converting the
  // pool. The check must stop the test, since the next line reads through the pointer.
  ASSERT_NE(laneA.MxObject, nullptr);
  const MxCell& a = *laneA.MxObject;
  // The id is still empty at this stage. Lanes get theirs when a whole document is imported, as
  // the document tests below show.
  EXPECT_EQ(a.ID, "");
  EXPECT_TRUE(a.Vertex);
  EXPECT_EQ(a.Style,
            "swimlane;collapsible=0;swimlaneLine=0;strokeWidth=1;shadow=0;fillColor=#FFFFFF;"
            "strokeColor=#000000;whiteSpace=wrap;html=1;fontStyle=0;" +
                std::string(kLabelStyle) + "gliffyId=L2;");
  EXPECT_EQ(a.Value, "<div style='width: 297px;height:auto;word-break: break-word;'>Lane A</div>");
  // Lane positions are relative to the pool: y stays 40 and isn't raised by the pool's own y of
  // 50.
  expectGeometry(a, 0, 40, 300, 80);
  EXPECT_EQ(laneA.Parent, pool.get());

  ASSERT_NE(laneB.MxObject, nullptr);
  EXPECT_NE(laneB.MxObject, laneA.MxObject);
  EXPECT_EQ(laneB.MxObject->Style,
            "swimlane;collapsible=0;swimlaneLine=0;strokeWidth=2;shadow=1;fillColor=#EEEEEE;"
            "strokeColor=#333333;whiteSpace=wrap;html=1;fontStyle=0;gliffyId=L3;");
  EXPECT_EQ(laneB.MxObject->Value, "");
  EXPECT_EQ(laneB.Parent, pool.get());
}

TEST(SwimlaneRule, UntranslatedPoolStartsWithALoneSemicolon) {
  TranslationTableScope table("");
  GliffyDiagramConverter converter("");
  auto pool = placed(makeObject("S", kPool), 0, 0, 170, 317);
  auto& header = addChild(*pool, placed(makeObject("H"), 0, 0, 170, 26.5));
  header.graphic = shapeGraphic(2, "#6fa8dc", "#333333");

  auto cell = convertGliffyObject(converter, *pool, nullptr);

  EXPECT_TRUE(cell->Vertex);
  // The ";" after the table value is written even if that value is empty, which leaves it in
  // front. The header's height of 26.5 keeps its fraction in startSize, and without a label child
  // the label pieces are absent.
  EXPECT_EQ(cell->Style,
            ";childLayout=stackLayout;resizeParent=1;resizeParentMax=0;strokeWidth=2;shadow=0;"
            "fillColor=#6fa8dc;strokeColor=#333333;startSize=26.5;whiteSpace=wrap;gliffyId=S;");
}

// A header or lane without a shape drawing is styled as an empty shape record.
TEST(SwimlaneRule, HeaderAndLaneWithoutDrawingUseAnEmptyShape) {
  TranslationTableScope table("");
  GliffyDiagramConverter converter("");
  auto pool = placed(makeObject("S", kPool), 0, 0, 300, 200);
  addChild(*pool, placed(makeObject("H"), 0, 0, 300, 30));
  auto& lane = addChild(*pool, placed(makeObject("L"), 0, 30, 300, 170));
  addChild(lane, labelObject("LT", "Lane", 300));
  // The rule is called directly on a conversion record with a fresh cell, so the pieces that
  // convertGliffyObject adds around it don't show up.
  ObjectConversion conv(converter, *pool, converter.drawioDiagram().NewCell());

  applySwimlaneRule(conv);

  EXPECT_TRUE(conv.cell->Vertex);
  // Without a drawing the numbers are 0 and the colours empty, but their keys are still written.
  // There is no gliffyId=S here because the pool's id is added outside the rule, while the lane's
  // style below already has its own.
  EXPECT_EQ(conv.style,
            ";childLayout=stackLayout;resizeParent=1;resizeParentMax=0;strokeWidth=0;shadow=0;"
            "fillColor=;strokeColor=;startSize=30;whiteSpace=wrap;");
  ASSERT_NE(lane.MxObject, nullptr);
  EXPECT_EQ(lane.MxObject->Style,
            "swimlane;collapsible=0;swimlaneLine=0;strokeWidth=0;shadow=0;fillColor=;strokeColor=;"
            "whiteSpace=wrap;html=1;fontStyle=0;" +
                std::string(kLabelStyle) + "gliffyId=L;");
  EXPECT_EQ(lane.MxObject->Value,
            "<div style='width: 297px;height:auto;word-break: break-word;'>Lane</div>");
}

TEST(SwimlaneRule, RotatedPoolTurnsItsLanes) {
  struct Case {
    double rotation;
    const char* poolStyle;
    const char* laneTurn;  // between the lane's own pieces and its label style
    double x, y, width, height;
  };
  const Case cases[] = {
      // Vertical pool: each lane turns a quarter inside the 300-wide pool.
      {270,
       "swimlane;collapsible=0;strokeWidth=1;shadow=0;fillColor=#E6E6E6;strokeColor=#000000;"
       "startSize=40;whiteSpace=wrap;childLayout=stackLayout;resizeParent=1;resizeParentMax=0;"
       "horizontal=0;horizontalStack=0;",
       "horizontal=0;", 40, 10, 100, 280},
      // Any other angle turns the lane's position about the pool's centre (150, 100).
      {90,
       "swimlane;collapsible=0;strokeWidth=1;shadow=0;fillColor=#E6E6E6;strokeColor=#000000;"
       "startSize=40;whiteSpace=wrap;rotation=90;",
       "rotation=90;", 210, -40, 280, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    TranslationTableScope table(kPoolTable);
    GliffyDiagramConverter converter("");
    auto pool = makePool(c.rotation);
    // makePool puts the pool at (100, 50); moved to the origin, its centre is (300 / 2, 200 / 2) =
    // (150, 100), the point the expected numbers are worked out from.
    pool->X = 0;
    pool->Y = 0;
    auto& lane = addChild(*pool, placed(makeObject("L"), 10, 40, 280, 100));
    lane.graphic = shapeGraphic(1, "#FFFFFF", "#000000");
    addChild(lane, labelObject("LT", "Lane", 280));

    auto cell = convertGliffyObject(converter, *pool, nullptr);

    // The label pieces are the same for both angles and follow the turn pieces. Only the 270 case
    // has a stack layout; the 90 case gets a plain rotation instead.
    EXPECT_EQ(cell->Style, std::string(c.poolStyle) +
                               "html=1;nl2Br=0;verticalAlign=middle;align=center;spacingLeft=0;"
                               "spacingRight=0;spacingTop=-5;spacingBottom=2;whiteSpace=wrap;"
                               "gliffyId=S;");
    ASSERT_NE(lane.MxObject, nullptr);
    EXPECT_EQ(lane.MxObject->Style,
              "swimlane;collapsible=0;swimlaneLine=0;strokeWidth=1;shadow=0;fillColor=#FFFFFF;"
              "strokeColor=#000000;whiteSpace=wrap;html=1;fontStyle=0;" +
                  std::string(c.laneTurn) + std::string(kLabelStyle) + "gliffyId=L;");
    expectGeometry(*lane.MxObject, c.x, c.y, c.width, c.height);
  }
}

// Lanes are imported under the pool in stored order with generated ids; the
// header has no cell, and a line end glued to a lane stays unconnected.
TEST(SwimlaneDocument, LanesBecomeChildCellsThatLinesCannotGlueTo) {
  TranslationTableScope table(nullptr);
  const std::string root =
      rootOf(convertDocument(readFixture("swimlane-lanes-as-child-cells.gliffy")));

  // One unbroken run of text, so it also proves the order: the pool, its lanes "2" and "3"
  // directly behind it, then B. Coordinates that are 0 are left out, which is why the lanes have a
  // y but no x.
  EXPECT_NE(
      root.find(
          "<mxCell id=\"S\" style=\";childLayout=stackLayout;resizeParent=1;resizeParentMax=0;"
          "strokeWidth=1;shadow=0;fillColor=#E6E6E6;strokeColor=#000000;startSize=40;"
          "whiteSpace=wrap;gliffyId=S;\" vertex=\"1\" parent=\"1\"><mxGeometry as=\"geometry\" "
          "width=\"300\" height=\"200\"></mxGeometry></mxCell>"
          "<mxCell id=\"2\" style=\"swimlane;collapsible=0;swimlaneLine=0;strokeWidth=1;shadow=0;"
          "fillColor=#FFFFFF;strokeColor=#000000;whiteSpace=wrap;html=1;fontStyle=0;"
          "gliffyId=L1;\" vertex=\"1\" parent=\"S\"><mxGeometry as=\"geometry\" y=\"40\" "
          "width=\"300\" height=\"80\"></mxGeometry></mxCell>"
          "<mxCell id=\"3\" style=\"swimlane;collapsible=0;swimlaneLine=0;strokeWidth=1;shadow=0;"
          "fillColor=#F0F0F0;strokeColor=#000000;whiteSpace=wrap;html=1;fontStyle=0;"
          "gliffyId=L2;\" vertex=\"1\" parent=\"S\"><mxGeometry as=\"geometry\" y=\"120\" "
          "width=\"300\" height=\"80\"></mxGeometry></mxCell>"
          "<mxCell id=\"B\""),
      std::string::npos)
      << root;
  EXPECT_EQ(root.find("gliffyId=H;"), std::string::npos) << root;

  const size_t line = root.find("<mxCell id=\"E\"");
  ASSERT_NE(line, std::string::npos) << root;
  // Cuts out the opening tag alone, up to and including its first ">", so that attributes of later
  // cells can't satisfy or spoil the checks below.
  const std::string lineTag = root.substr(line, root.find('>', line) - line + 1);
  EXPECT_EQ(lineTag.find(" source="), std::string::npos) << lineTag;
  // The other end is glued to B and keeps its target, so only the end at the lane is dropped and
  // the line itself survives.
  EXPECT_NE(lineTag.find("edge=\"1\" parent=\"1\" target=\"B\">"), std::string::npos) << lineTag;
}

// A vertical pool stands on its side: the pool and each lane turn a quarter,
// and the lanes are imported in reverse stored order.
TEST(SwimlaneDocument, VerticalPoolTurnsThePoolAndItsLanes) {
  TranslationTableScope table(
      "com.gliffy.shape.swimlanes.swimlanes_v1.default.vertical_two_lane_pool="
      "swimlane;collapsible=0\n");
  const std::string root = rootOf(convertDocument(readFixture("swimlane-vertical-pool.gliffy")));

  const std::string div = "&lt;div style=&#39;width: ";
  const std::string divEnd = "px;height:auto;word-break: break-word;&#39;&gt;";
  // The whole root is compared, so an extra cell or a changed order fails. L2 is imported first
  // and takes id "2", though it lies further right: behind the header's 40, L1 covers x 40 to 120
  // and L2 120 to 200, the pool's width. L2 has no label, so its value attribute is missing.
  EXPECT_EQ(root,
            "<mxCell id=\"0\"></mxCell><mxCell id=\"1\" parent=\"0\"></mxCell>"
            "<mxCell id=\"S\" value=\"" +
                div + "297" + divEnd +
                "Pool&lt;/div&gt;\" "
                "style=\"swimlane;collapsible=0;strokeWidth=1;shadow=0;fillColor=#E6E6E6;"
                "strokeColor=#000000;startSize=40;whiteSpace=wrap;childLayout=stackLayout;"
                "resizeParent=1;resizeParentMax=0;horizontal=0;horizontalStack=0;html=1;nl2Br=0;"
                "verticalAlign=middle;align=center;spacingLeft=0;spacingRight=0;spacingTop=-5;"
                "spacingBottom=2;whiteSpace=wrap;gliffyId=S;\" vertex=\"1\" parent=\"1\">"
                "<mxGeometry as=\"geometry\" width=\"200\" height=\"300\"></mxGeometry></mxCell>"
                "<mxCell id=\"2\" style=\"swimlane;collapsible=0;swimlaneLine=0;strokeWidth=2;"
                "shadow=0;fillColor=#F0F0F0;strokeColor=#333333;whiteSpace=wrap;html=1;fontStyle=0;"
                "horizontal=0;gliffyId=L2;\" vertex=\"1\" parent=\"S\"><mxGeometry as=\"geometry\" "
                "x=\"120\" width=\"80\" height=\"300\"></mxGeometry></mxCell>"
                "<mxCell id=\"3\" value=\"" +
                div + "277" + divEnd +
                "A&lt;/div&gt;\" "
                "style=\"swimlane;collapsible=0;swimlaneLine=0;strokeWidth=1;shadow=0;"
                "fillColor=#FFFFFF;strokeColor=#000000;whiteSpace=wrap;html=1;fontStyle=0;"
                "horizontal=0;" +
                std::string(kLabelStyle) +
                "gliffyId=L1;\" vertex=\"1\" "
                "parent=\"S\"><mxGeometry as=\"geometry\" x=\"40\" width=\"80\" "
                "height=\"300\"></mxGeometry></mxCell>");
}

}  // namespace
}  // namespace wendlow::testing
