/*
 * Checks how the two ends of a line become the geometry and style of its edge cell. Most tests
 * build a line object by hand, pass it to setWaypoints with a cell for a glued end or null for a
 * free one, and read back the points and the text appended to the style. Glue records attached
 * beforehand add exit and entry pieces; addConstraint is also called directly for records that are
 * absent. The last test converts a whole document and compares the resulting cells. The graph in
 * each hand-built test owns the cells, so it has to outlive the lines' use of them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

using testing::makeObject;

// A line object with a cell of `graph` whose style is "L;" and the given
// control path.
std::unique_ptr<GliffyObject> makeLine(MxGraph& graph, std::vector<std::vector<double>> path,
                                       double x = 0, double y = 0, std::string uid = "") {
  // The object holds only a plain pointer to its cell. With no rotation a path entry is an offset
  // from (x, y): with x = 10, entry (100, 0) lands at 110. The 100 x 50 size matters once the line
  // is rotated, since it fixes the centre of the turn.
  auto obj = makeObject("L", std::move(uid));
  obj->X = x;
  obj->Y = y;
  obj->Width = 100;
  obj->Height = 50;
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Line";
  obj->graphic->Put(std::make_unique<GliffyLine>());
  obj->graphic->Line()->ControlPath.assign(path);
  obj->MxObject = graph.NewCell();
  obj->MxObject->Style = "L;";
  obj->MxObject->Geometry.emplace();
  return obj;
}

// Attaches a glue record for one end, with px and py giving the spot on the terminal, so (1, 0.5)
// can come out as exitX=1;exitY=0.5. The start and the end live in separate members, and each
// branch must fill the pair for its own end. The ids "A" and "B" match no object here, because the
// tests hand the terminal cells over directly.
void glue(GliffyObject& obj, bool start, double px, double py) {
  // An existing record set is kept, so a second call can glue the other end without losing the
  // first.
  if (!obj.constraints) obj.constraints = std::make_unique<Constraints>();
  auto constraint = std::make_unique<Constraint>();
  auto data = std::make_unique<ConstraintData>();
  data->NodeID = start ? "A" : "B";
  data->PX = px;
  data->PY = py;
  if (start) {
    constraint->StartPositionConstraint = std::move(data);
    obj.constraints->StartConstraint = std::move(constraint);
  } else {
    constraint->EndPositionConstraint = std::move(data);
    obj.constraints->EndConstraint = std::move(constraint);
  }
}

// A free-standing cell that belongs to no graph. Its style matters for the direction entry, which
// turns the glue point; the default has none. Callers keep it in a variable because setWaypoints
// takes its address.
MxCell terminal(std::string style = "shape=ellipse;") {
  MxCell cell;
  cell.Style = std::move(style);
  return cell;
}

using Points = std::vector<std::pair<double, double>>;

// Gives an empty list both for a missing point array and for an empty one, so tests that care
// about the difference look at geo.Points itself.
Points waypoints(const MxGeometry& geo) {
  Points out;
  if (!geo.Points) return out;
  for (const auto& p : geo.Points->Points) out.emplace_back(p->X, p->Y);
  return out;
}

TEST(SetWaypoints, FreeEndsBecomeSourceAndTargetPoints) {
  MxGraph graph;  // owns the lines' cells
  auto obj = makeLine(graph, {{0, 0}, {100, 0}}, 10, 20);
  obj->MxObject->Geometry.reset();  // a missing geometry is made
  setWaypoints(*obj, nullptr, nullptr);
  const MxCell& cell = *obj->MxObject;
  ASSERT_TRUE(cell.Geometry);
  EXPECT_EQ(cell.Geometry->Relative, 1);
  ASSERT_TRUE(cell.Geometry->SourcePoint);
  EXPECT_EQ(cell.Geometry->SourcePoint->X, 10);
  EXPECT_EQ(cell.Geometry->SourcePoint->Y, 20);
  EXPECT_EQ(cell.Geometry->SourcePoint->As, "sourcePoint");
  ASSERT_TRUE(cell.Geometry->TargetPoint);
  EXPECT_EQ(cell.Geometry->TargetPoint->X, 110);
  EXPECT_EQ(cell.Geometry->TargetPoint->Y, 20);
  EXPECT_EQ(cell.Geometry->TargetPoint->As, "targetPoint");
  // Both points of the path went to the two ends, and with nothing left between them no array is
  // made.
  EXPECT_FALSE(cell.Geometry->Points);
  EXPECT_EQ(cell.Style, "L;edgeStyle=orthogonalEdgeStyle;");
}

// A glued end gets no sourcePoint or targetPoint, so its control point stays in the array, shifted
// by the line's position: (100, 0) at (10, 20) gives (110, 20).
TEST(SetWaypoints, GluedEndsKeepTheirControlPoints) {
  MxGraph graph;  // owns the lines' cells
  auto obj = makeLine(graph, {{0, 0}, {100, 0}}, 10, 20);
  const MxCell a = terminal(), b = terminal();
  setWaypoints(*obj, &a, &b);
  const MxGeometry& geo = *obj->MxObject->Geometry;
  EXPECT_FALSE(geo.SourcePoint);
  EXPECT_FALSE(geo.TargetPoint);
  ASSERT_TRUE(geo.Points);
  EXPECT_EQ(geo.Points->As, "");
  EXPECT_EQ(waypoints(geo), (Points{{10, 20}, {110, 20}}));
  for (const auto& p : geo.Points->Points) EXPECT_EQ(p->As, "");
}

TEST(SetWaypoints, RouteShapes) {
  MxGraph graph;  // owns the lines' cells
  struct Case {
    const char* name;
    std::vector<std::vector<double>> path;
    bool gluedStart, gluedEnd;
    Points expected;
    const char* style;
  };
  // The order of the steps shows in the second row. Taking off the free ends first leaves (0,0),
  // (0,50), (0,50), which shrinks to two points; removing repeats first would have left only
  // (0,50). One diagonal segment anywhere in the path keeps the repeats and leaves out edgeStyle.
  const Case cases[] = {
      {"orthogonal repeats removed",
       {{0, 0}, {0, 0}, {0, 50}, {100, 50}},
       true,
       true,
       {{0, 0}, {0, 50}, {100, 50}},
       "L;edgeStyle=orthogonalEdgeStyle;"},
      // Free ends leave the list before repeats are removed.
      {"free ends then repeats",
       {{0, 0}, {0, 0}, {0, 50}, {0, 50}, {100, 50}},
       false,
       false,
       {{0, 0}, {0, 50}},
       "L;edgeStyle=orthogonalEdgeStyle;"},
      {"diagonal keeps repeats",
       {{0, 0}, {50, 50}, {50, 50}, {100, 50}},
       true,
       true,
       {{0, 0}, {50, 50}, {50, 50}, {100, 50}},
       "L;"},
      {"free start only",
       {{0, 0}, {30, 0}, {30, 40}},
       false,
       true,
       {{30, 0}, {30, 40}},
       "L;edgeStyle=orthogonalEdgeStyle;"},
      // The route is judged on the whole path, the free ends' points included.
      {"diagonal first segment at free start",
       {{0, 0}, {50, 50}, {50, 100}, {50, 100}},
       false,
       true,
       {{50, 50}, {50, 100}, {50, 100}},
       "L;"},
      {"diagonal last segment at free end",
       {{0, 0}, {0, 0}, {0, 50}, {100, 100}},
       true,
       false,
       {{0, 0}, {0, 0}, {0, 50}},
       "L;"},
      // An entry without two numbers is skipped.
      {"short entry skipped",
       {{0, 0}, {7}, {}, {0, 50}},
       true,
       true,
       {{0, 0}, {0, 50}},
       "L;edgeStyle=orthogonalEdgeStyle;"},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh line, since setWaypoints appends to the style it finds.
    auto obj = makeLine(graph, c.path);
    const MxCell a = terminal(), b = terminal();
    setWaypoints(*obj, c.gluedStart ? &a : nullptr, c.gluedEnd ? &b : nullptr);
    EXPECT_EQ(waypoints(*obj->MxObject->Geometry), c.expected) << c.name;
    EXPECT_EQ(obj->MxObject->Style, c.style) << c.name;
  }
}

TEST(SetWaypoints, TooShortPathOnlyMarksRelative) {
  MxGraph graph;  // owns the lines' cells
  // The third path has two entries but just one usable point, as {9} lacks a second number. It
  // must be treated like the single-point path, so the length that counts is that of the usable
  // points.
  for (std::vector<std::vector<double>> path :
       {std::vector<std::vector<double>>{}, {{5, 5}}, {{5, 5}, {9}}}) {
    auto obj = makeLine(graph, path);
    setWaypoints(*obj, nullptr, nullptr);
    const MxGeometry& geo = *obj->MxObject->Geometry;
    EXPECT_EQ(geo.Relative, 1) << path.size();
    EXPECT_FALSE(geo.SourcePoint) << path.size();
    EXPECT_FALSE(geo.TargetPoint) << path.size();
    EXPECT_FALSE(geo.Points) << path.size();
    EXPECT_EQ(obj->MxObject->Style, "L;") << path.size();
  }
}

TEST(SetWaypoints, WithoutLinePayloadDoesNothing) {
  MxGraph graph;  // owns the lines' cells
  auto obj = makeLine(graph, {{0, 0}, {100, 0}});
  // Empties the payload slot while the graphic and its type stay, so the type "Line" alone must
  // not be enough to touch the cell.
  obj->graphic->slot<GliffyLine>().reset();
  obj->MxObject->Geometry.reset();
  setWaypoints(*obj, nullptr, nullptr);
  EXPECT_FALSE(obj->MxObject->Geometry);
  EXPECT_EQ(obj->MxObject->Style, "L;");
}

// Comparing bit patterns demands the same last digit and also tells 0 from -0, which == on doubles
// does not.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

// Rotated points are evaluated with fused multiply-adds; the output keeps all
// their digits, so the evaluation order shows.
TEST(SetWaypoints, RotatedPointsUseFusedEvaluation) {
  MxGraph graph;  // owns the lines' cells
  const double X = 10, Y = 20, W = 100, H = 50, rotation = 30;
  const std::vector<std::vector<double>> path = {{0, 0}, {100, 50}, {37, 11}};
  auto obj = makeLine(graph, path, X, Y);
  obj->Rotation = rotation;
  const MxCell a = terminal(), b = terminal();
  setWaypoints(*obj, &a, &b);
  const Points got = waypoints(*obj->MxObject->Geometry);
  ASSERT_EQ(got.size(), path.size());

  // The turn is about the middle of the line's box, here (60, 45), and not about its corner. The
  // first path point (0, 0) lies at (10, 20), so dx = -50 and dy = -25, and it ends near (29.2,
  // -1.65).
  const double cx = X + W * 0.5, cy = Y + H * 0.5;
  const double angle = std::numbers::pi * rotation / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  for (size_t i = 0; i < path.size(); ++i) {
    const double dx = (X + path[i][0]) - cx, dy = (path[i][1] + Y) - cy;
    // The nesting is part of the expectation: the dx product is added to the centre first, then
    // the dy product to that sum, each step rounding once. Swapping the two can change the last
    // bit.
    const double fx = std::fma(-s, dy, std::fma(c, dx, cx));
    const double fy = std::fma(c, dy, std::fma(s, dx, cy));
    EXPECT_EQ(bits(got[i].first), bits(fx)) << i;
    EXPECT_EQ(bits(got[i].second), bits(fy)) << i;
    if (i == 0) {
      // This input tells the two evaluations apart in both coordinates.
      const double plainX = (cx + c * dx) - s * dy;
      const double plainY = (cy + s * dx) + c * dy;
      EXPECT_NE(bits(plainX), bits(fx));
      EXPECT_NE(bits(plainY), bits(fy));
    }
  }
}

// One row of the start glue test. `orthogonal` picks the path, `uid` can force the glue, and
// `appended` is the exact text expected between "L;" and any edgeStyle, empty when the glue is
// dropped.
struct GlueCase {
  const char* name;
  bool orthogonal;
  const char* uid;
  const char* terminalStyle;
  double px, py;
  const char* appended;
};

TEST(AddConstraint, StartGlueByDirectionAndRoute) {
  MxGraph graph;  // owns the lines' cells
  const char* association = "com.gliffy.shape.uml.uml_v2.class.association";
  // A direction turns the glue point about the origin, not about the shape's centre: north takes
  // (x, y) to (-y, x), so (1, 0.5) becomes (-0.5, 1), and south takes it to (0.5, -1). On an
  // orthogonal route the point is dropped unless it is (0.5, 0.5) after the turn or the uid forces
  // it. North moves (0.5, 0.5) to (-0.5, 0.5), so the last row loses its glue.
  const GlueCase cases[] = {
      {"plain", false, "", "shape=ellipse;", 1, 0.5, "exitX=1;exitY=0.5;exitPerimeter=0;"},
      {"orthogonal drops it", true, "", "shape=ellipse;", 1, 0.5, ""},
      {"orthogonal forced", true, association, "shape=ellipse;", 1, 0.5,
       "exitX=1;exitY=0.5;exitPerimeter=0;"},
      {"orthogonal centre", true, "", "shape=ellipse;", 0.5, 0.5,
       "exitX=0.5;exitY=0.5;exitPerimeter=0;"},
      {"north", false, "", "direction=north;", 1, 0.5, "exitX=-0.5;exitY=1;exitPerimeter=0;"},
      // The turn leaves a tiny negative x.
      {"west", false, "", "shape=ext;direction=west;", 0, 0.5,
       "exitX=-0;exitY=-0.5;exitPerimeter=0;"},
      {"south", false, "", "direction=south;", 1, 0.5, "exitX=0.5;exitY=-1;exitPerimeter=0;"},
      {"capitals", false, "", "Direction=NORTH;", 1, 0.5, "exitX=-0.5;exitY=1;exitPerimeter=0;"},
      {"leading space is east", false, "", "direction= north;", 1, 0.5,
       "exitX=1;exitY=0.5;exitPerimeter=0;"},
      // The centre test looks at the turned point.
      {"turned centre on orthogonal", true, "", "direction=north;", 0.5, 0.5, ""},
  };
  for (const auto& c : cases) {
    // The flag is not passed on; the route follows from the path alone, level for orthogonal and
    // sloping for the rest.
    auto obj = c.orthogonal ? makeLine(graph, {{0, 0}, {100, 0}}, 0, 0, c.uid)
                            : makeLine(graph, {{0, 0}, {100, 50}}, 0, 0, c.uid);
    glue(*obj, true, c.px, c.py);
    const MxCell start = terminal(c.terminalStyle);
    setWaypoints(*obj, &start, nullptr);
    const std::string expected =
        std::string("L;") + c.appended + (c.orthogonal ? "edgeStyle=orthogonalEdgeStyle;" : "");
    EXPECT_EQ(obj->MxObject->Style, expected) << c.name;
  }
}

TEST(AddConstraint, BothEndsInOrderBeforeEdgeStyle) {
  MxGraph graph;  // owns the lines' cells
  // The path is vertical and therefore orthogonal, so the association uid is what keeps both glue
  // points. West turns the end's (0.25, 0) to (-0.25, 0), while the start's terminal has no
  // direction and leaves (0.5, 1) as it is.
  auto obj =
      makeLine(graph, {{0, 0}, {0, 50}}, 0, 0, "com.gliffy.shape.uml.uml_v2.class.association");
  glue(*obj, true, 0.5, 1);
  glue(*obj, false, 0.25, 0);
  const MxCell a = terminal(), b = terminal("direction=west;");
  setWaypoints(*obj, &a, &b);
  EXPECT_EQ(obj->MxObject->Style,
            "L;exitX=0.5;exitY=1;exitPerimeter=0;entryX=-0.25;entryY=0;entryPerimeter=0;"
            "edgeStyle=orthogonalEdgeStyle;");
}

TEST(AddConstraint, MissingGlueRecordsAddNothing) {
  MxGraph graph;  // owns the lines' cells
  const MxCell shape = terminal();
  auto none = makeLine(graph, {{0, 0}, {100, 50}});
  addConstraint(*none, shape, true, false);
  EXPECT_EQ(none->MxObject->Style, "L;");

  // The start is glued, the end has no record; each end reads its own.
  auto startOnly = makeLine(graph, {{0, 0}, {100, 50}});
  // The start's record is there to be misread: if the end looked at it, an entry piece would show
  // up in the style.
  glue(*startOnly, true, 1, 1);
  addConstraint(*startOnly, shape, false, false);
  EXPECT_EQ(startOnly->MxObject->Style, "L;");
  // Now the outer start record exists but its position is gone, a second level of absence that
  // must be handled as well.
  startOnly->constraints->StartConstraint->StartPositionConstraint.reset();
  addConstraint(*startOnly, shape, true, false);
  EXPECT_EQ(startOnly->MxObject->Style, "L;");
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// Line 12 is glued at both ends on a straight path, line 13 runs diagonally
// from the bottom of shape 10 to a free end.
TEST(EdgeTerminalsDocument, GluedAndFreeLines) {
  const std::string json = testing::readFixture("edge-lines-glued-and-free.gliffy");
  ASSERT_FALSE(json.empty());
  testing::TranslationTableScope scope(nullptr);
  EXPECT_EQ(
      testing::rootOf(testing::convertDocument(json)),
      R"(<mxCell id="0"></mxCell><mxCell id="1" parent="0"></mxCell>)"
      R"(<mxCell id="10" style="shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;)"
      R"(opacity=100;gliffyId=10;" vertex="1" parent="1"><mxGeometry as="geometry" width="100" )"
      R"(height="50"></mxGeometry></mxCell>)"
      R"(<mxCell id="11" style="shadow=0;strokeWidth=2;fillColor=#FFFFFF;strokeColor=#333333;)"
      R"(opacity=100;gliffyId=11;" vertex="1" parent="1"><mxGeometry as="geometry" x="300" )"
      R"(width="100" height="50"></mxGeometry></mxCell>)"
      R"(<mxCell id="12" style="shape=filledEdge;strokeWidth=1;strokeColor=#000000;fillColor=none;)"
      R"(startArrow=none;startFill=0;startSize=6;endArrow=block;endFill=1;endSize=6;rounded=0;)"
      R"(gliffyId=12;edgeStyle=orthogonalEdgeStyle;" edge="1" parent="1" source="10" target="11">)"
      R"(<mxGeometry as="geometry" width="200" relative="1"><Array as="points">)"
      R"(<mxPoint x="100" y="25"></mxPoint><mxPoint x="300" y="25"></mxPoint></Array>)"
      R"(</mxGeometry></mxCell>)"
      R"(<mxCell id="13" style="shape=filledEdge;strokeWidth=2;strokeColor=#000000;fillColor=none;)"
      R"(startArrow=none;startFill=0;startSize=6;endArrow=open;endFill=0;endSize=6;rounded=0;)"
      R"(dashed=1;fixDash=1;dashPattern=4 4;gliffyId=13;exitX=0.5;exitY=1;exitPerimeter=0;" )"
      R"(edge="1" parent="1" source="10"><mxGeometry as="geometry" width="150" height="100" )"
      R"(relative="1"><Array as="points"><mxPoint x="50" y="50"></mxPoint></Array>)"
      R"(<mxPoint x="200" y="150" as="targetPoint"></mxPoint></mxGeometry></mxCell>)");
}

}  // namespace
}  // namespace wendlow
