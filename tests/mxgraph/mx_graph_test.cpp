/*
 * Builds small graphs by hand and checks ids, parents, style strings, rotation and the shift of
 * the drawing to the origin against worked numbers. The helpers create cells through the graph and
 * hand back plain pointers, which the tests keep and read again after AddCell and NormalizeOrigin
 * have changed the cells in place. Order matters: a cell takes part only once it is in the model's
 * list, and its parent needs its id before a child can name it. The last part exercises the cell
 * storage on its own, where early cells are released while later pointers stay in use.
 */
#include "wendlow/mxgraph/mx_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "wendlow/base/number_text.h"

namespace wendlow {
namespace {

// The graph has made the cell but not yet listed it, so a caller must still pass it to AddCell. An
// empty id stays empty until AddCell gives it the next number.
MxCell* makeCell(MxGraph& graph, std::string id = "") {
  MxCell* cell = graph.NewCell();
  cell->ID = std::move(id);
  return cell;
}

// Size and the relative flag keep their defaults, so the result counts as an absolute position
// until setRelative is called on it.
MxGeometry at(double x, double y) {
  MxGeometry geo;
  geo.X = x;
  geo.Y = y;
  return geo;
}

// Ids come in list order with repeats kept, which is how the tests see a cell that was added
// twice. Each entry is dereferenced, so the list must hold no null entry.
std::vector<std::string> idsOf(const MxGraph& graph) {
  std::vector<std::string> ids;
  for (const auto& cell : graph.Model.Cells) ids.push_back(cell->ID);
  return ids;
}

// Two cells exist from the start, so numbering of added cells begins at 2. The root's empty Parent
// is not an id: HasCell must answer false for the empty string.
TEST(MxGraph, FreshGraph) {
  MxGraph graph;
  ASSERT_EQ(graph.Model.Cells.size(), 2u);
  EXPECT_EQ(graph.Model.Cells[0], graph.root());
  EXPECT_EQ(graph.Model.Cells[1], graph.defaultParent());
  EXPECT_EQ(graph.root()->ID, "0");
  EXPECT_EQ(graph.root()->Parent, "");
  EXPECT_EQ(graph.defaultParent()->ID, "1");
  EXPECT_EQ(graph.defaultParent()->Parent, "0");
  EXPECT_TRUE(graph.IsIDTaken("0"));
  EXPECT_TRUE(graph.IsIDTaken("1"));
  EXPECT_TRUE(graph.HasCell("1"));
  EXPECT_FALSE(graph.HasCell("2"));
  EXPECT_FALSE(graph.HasCell(""));
}

// Numbers are handed out in order of adding: a gets 2, b 3, the layer 4 and c 5. The null cell is
// ignored and uses up no number either.
TEST(MxGraph, AddCellNumbersAndParents) {
  MxGraph graph;
  auto a = makeCell(graph);
  auto b = makeCell(graph);
  auto named = makeCell(graph, "n7");
  graph.AddCell(a, nullptr);
  graph.AddCell(b, nullptr);
  graph.AddCell(named, a);  // keeps its id and consumes no number
  graph.AddCell(nullptr, nullptr);

  auto layer = makeCell(graph);
  graph.AddCell(layer, graph.root());
  // From here a null parent means this layer instead of cell 1, so c gets parent 4. The layer must
  // be added first, because its id is assigned by AddCell and the child stores the parent's id as
  // text.
  graph.SetDefaultParent(layer);
  auto c = makeCell(graph);
  graph.AddCell(c, nullptr);
  graph.AddCell(c, nullptr);  // appended again

  EXPECT_EQ(idsOf(graph), (std::vector<std::string>{"0", "1", "2", "3", "n7", "4", "5", "5"}));
  EXPECT_EQ(a->Parent, "1");
  EXPECT_EQ(named->Parent, "2");
  EXPECT_EQ(layer->Parent, "0");
  EXPECT_EQ(c->Parent, "4");
  EXPECT_TRUE(graph.HasCell("n7"));
  EXPECT_TRUE(graph.IsIDTaken("n7"));

  // The repeat has to survive into the output too: the writer follows the list and does not look
  // for cells it has already written.
  auto xml = graph.ToXML("", "", false, false, 0, 0);
  ASSERT_TRUE(xml.has_value());
  EXPECT_NE(
      xml->find(
          "<mxCell id=\"5\" parent=\"4\"></mxCell><mxCell id=\"5\" parent=\"4\"></mxCell></root>"),
      std::string::npos)
      << *xml;
}

TEST(MxGraph, NextIDSkipsReservedAndTakenIDs) {
  MxGraph graph;
  graph.ReserveID("2");
  graph.ReserveID("4");
  graph.ReserveID("x");
  EXPECT_TRUE(graph.ClaimID("3"));
  EXPECT_TRUE(graph.ClaimID("4"));   // a reservation does not stop its owner
  EXPECT_FALSE(graph.ClaimID("4"));  // but a second claim fails
  EXPECT_FALSE(graph.ClaimID("1"));
  graph.AddCell(makeCell(graph, "6"), nullptr);  // adding claims the id
  EXPECT_FALSE(graph.ClaimID("6"));

  // The counter starts at 2 and passes 2 (reserved), 3 and 4 (claimed), giving 5. The next call
  // passes 6, which the added cell holds, and gives 7.
  EXPECT_EQ(graph.NextID(), "5");
  EXPECT_EQ(graph.NextID(), "7");
  EXPECT_FALSE(graph.ClaimID("7"));  // a given-out id is taken
  // AddCell draws from the same counter as NextID. Although no cell carries 7, it was handed out,
  // so this cell becomes 8.
  auto cell = makeCell(graph);
  graph.AddCell(cell, nullptr);
  EXPECT_EQ(cell->ID, "8");
}

// Cells without an id must not block one another, so the empty string can be claimed repeatedly
// and is not remembered as taken.
TEST(MxGraph, ClaimOfEmptyIDRecordsNothing) {
  MxGraph graph;
  EXPECT_TRUE(graph.ClaimID(""));
  EXPECT_TRUE(graph.ClaimID(""));
  EXPECT_FALSE(graph.IsIDTaken(""));
}

// An empty part is skipped, and a part gets a semicolon only if it does not end in one already. So
// "a=1;" stays as it is, "b=2" becomes "b=2;", and a lone ";" is kept and yields the double
// semicolon.
TEST(JoinStyle, Parts) {
  EXPECT_EQ(joinStyle({"locked=1"}), "locked=1;");
  EXPECT_EQ(joinStyle({"", "locked=1"}), "locked=1;");
  EXPECT_EQ(joinStyle({"a=1;", "b=2"}), "a=1;b=2;");
  EXPECT_EQ(joinStyle({"a=1", "a=1", ";"}), "a=1;a=1;;");  // no trimming or duplicate removal
  EXPECT_EQ(joinStyle({" x ", "y;;"}), " x ;y;;");
  EXPECT_EQ(joinStyle({"", ""}), "");
  EXPECT_EQ(joinStyle({}), "");
}

// Only the position turns; width and height are not swapped at 90 degrees. With the centre at (0,
// 0), x becomes cos·10 − sin·0, a tiny remainder instead of zero, and y becomes sin·10 + cos·0 =
// 10.
TEST(RotateGeometry, TurnsPositionAboutCentre) {
  MxGeometry geo = at(10, 0);
  geo.Width = 30;
  geo.Height = 40;
  rotateGeometry(&geo, 90, 0, 0);
  // cos 90° is not exactly 0 in doubles.
  EXPECT_EQ(shortestFloatToString(geo.X), "6.123233995736766e-16");
  EXPECT_EQ(floatToString(geo.X), "0");
  EXPECT_EQ(geo.Y, 10);
  EXPECT_EQ(geo.Width, 30);
  EXPECT_EQ(geo.Height, 40);

  // Clockwise on screen about (50, 50): the left middle goes to the top middle.
  MxGeometry left = at(0, 50);
  // Here dx is −50 and dy is 0, so the new point is (50 − 50·cos, 50 − 50·sin), about (50, 0). The
  // comparison uses the rounded text, since the remainder of the cosine may be left in the
  // coordinates.
  rotateGeometry(&left, 90, 50, 50);
  EXPECT_EQ(floatToString(left.X), "50");
  EXPECT_EQ(floatToString(left.Y), "0");

  // The angle is π·rotation/180 with the product first, each step rounded alone.
  MxGeometry odd = at(3.7, -1.3);
  rotateGeometry(&odd, 33.3, 1.1, 2.2);
  const double rads = std::numbers::pi * 33.3 / 180;
  const double c = std::cos(rads), s = std::sin(rads);
  const double dx = 3.7 - 1.1, dy = -1.3 - 2.2;
  // The products are held separately to follow the order of rounding that is expected. EXPECT_EQ
  // on doubles is exact, so a different grouping, or a fused multiply-add on one side, could
  // differ in the last bit and fail.
  const double cdx = c * dx, sdy = s * dy, sdx = s * dx, cdy = c * dy;
  EXPECT_EQ(odd.X, cdx - sdy + 1.1);
  EXPECT_EQ(odd.Y, sdx + cdy + 2.2);

  MxGeometry still = at(1, 2);
  // With angle 0 the position must come back exactly, even about a distant centre: 1 − 100 + 100
  // is 1 without any rounding error.
  rotateGeometry(&still, 0, 100, 100);
  EXPECT_EQ(still.X, 1);
  EXPECT_EQ(still.Y, 2);
  // A null geometry is accepted and does nothing, so callers may pass one for a cell that has
  // none.
  rotateGeometry(nullptr, 90, 0, 0);
}

TEST(SetRelative, MarksGeometry) {
  MxGeometry geo;
  setRelative(&geo);
  EXPECT_EQ(geo.Relative, 1);
  setRelative(nullptr);
}

// The Vertex flag is left unset. NormalizeOrigin still moves these cells, so it goes by the
// geometry and the parent, not by the flag.
MxCell* vertexAt(MxGraph& graph, std::string id, double x, double y) {
  MxCell* cell = makeCell(graph, std::move(id));
  cell->Geometry = at(x, y);
  cell->Geometry->Width = 10;
  cell->Geometry->Height = 10;
  return cell;
}

// The minimum is taken per axis over positions and waypoints together: x is min(100, 40) = 40 and
// y is min(50, 80) = 50. The vertex therefore lands on (60, 0) and the waypoint on (0, 30). The
// absent point in the list is passed over.
TEST(NormalizeOrigin, VertexAndWaypoint) {
  MxGraph graph;
  auto vertex = vertexAt(graph, "v", 100, 50);
  auto edge = makeCell(graph, "e");
  MxGeometry geo;
  setRelative(&geo);
  geo.Points = MxPointArray{.As = "", .Points = {MxPoint{40, 80, ""}, std::nullopt}};
  edge->Geometry = geo;
  graph.AddCell(vertex, nullptr);
  graph.AddCell(edge, nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(vertex->Geometry->X, 60);
  EXPECT_EQ(vertex->Geometry->Y, 0);
  EXPECT_EQ(vertex->Geometry->Width, 10);
  const MxPoint& p = *edge->Geometry->Points->Points[0];
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 30);
  // A relative geometry's own position neither counts nor moves.
  EXPECT_EQ(edge->Geometry->X, 0);
  EXPECT_EQ(edge->Geometry->Y, 0);
}

// Coordinates inside a group are relative to the group, which moves already:
// children neither count toward the minimum nor move, whatever their kind.
TEST(NormalizeOrigin, ChildCellsKeepTheirGeometry) {
  MxGraph graph;
  // Only group and other lie directly in the layer, so the minimum is (200, 150) and other moves
  // to (60, 250). If the child or the line counted, values such as 10 or −30 would win and the
  // group would not reach the origin.
  auto group = vertexAt(graph, "g", 200, 150);
  auto child = vertexAt(graph, "c", 10, 20);
  auto line = makeCell(graph, "l");
  MxGeometry lineGeo;
  setRelative(&lineGeo);
  lineGeo.SourcePoint = MxPoint{-30, 5, ""};
  lineGeo.TargetPoint = MxPoint{40, 60, ""};
  lineGeo.Points = MxPointArray{.As = "", .Points = {MxPoint{-5, 35, ""}}};
  line->Geometry = lineGeo;
  // The label hangs on the line, two steps below the layer. Its source point must stay put even
  // though the same kind of point does move on a cell that sits directly in a layer.
  auto label = makeCell(graph, "t");
  MxGeometry labelGeo = at(0.5, 0);
  setRelative(&labelGeo);
  labelGeo.SourcePoint = MxPoint{2, 3, ""};
  label->Geometry = labelGeo;
  auto other = vertexAt(graph, "o", 260, 400);
  graph.AddCell(group, nullptr);
  graph.AddCell(child, group);
  graph.AddCell(line, group);
  graph.AddCell(label, line);
  graph.AddCell(other, nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(group->Geometry->X, 0);
  EXPECT_EQ(group->Geometry->Y, 0);
  EXPECT_EQ(other->Geometry->X, 60);
  EXPECT_EQ(other->Geometry->Y, 250);
  EXPECT_EQ(child->Geometry->X, 10);
  EXPECT_EQ(child->Geometry->Y, 20);
  EXPECT_EQ(line->Geometry->SourcePoint->X, -30);
  EXPECT_EQ(line->Geometry->SourcePoint->Y, 5);
  EXPECT_EQ(line->Geometry->TargetPoint->X, 40);
  EXPECT_EQ(line->Geometry->TargetPoint->Y, 60);
  EXPECT_EQ(line->Geometry->Points->Points[0]->X, -5);
  EXPECT_EQ(line->Geometry->Points->Points[0]->Y, 35);
  EXPECT_EQ(label->Geometry->X, 0.5);
  EXPECT_EQ(label->Geometry->SourcePoint->X, 2);
  EXPECT_EQ(label->Geometry->SourcePoint->Y, 3);
}

// So many cells that they are moved in runs on several threads: the minimum
// is the one of all runs, the first of equal values counts (+0 before -0
// leaves the -0 negative), and NaN takes no part.
TEST(NormalizeOrigin, ManyCellsMoveByTheMinimumOfAll) {
  constexpr int kCells = 100000;
  MxGraph graph;
  std::vector<MxCell*> cells;
  for (int i = 0; i < kCells; ++i) {
    // Positions lie in 10 to 16 and 20 to 24, so the special values set below decide both minima.
    MxCell* cell = vertexAt(graph, "", 10 + i % 7, 20 + i % 5);
    graph.AddCell(cell, nullptr);
    cells.push_back(cell);
  }
  cells[0]->Geometry->X = 0.0;
  cells[kCells / 2]->Geometry->X = -0.0;
  cells[kCells / 3]->Geometry->X = std::nan("");
  // The smallest y sits in the very last cell. Every other y must therefore grow by 7, from 20 + i
  // % 5 to 27 + i % 5, which fails if a run uses only its own minimum.
  cells[kCells - 1]->Geometry->Y = -7;
  // At −50 this child is lower than everything else on both axes, so counting it by mistake would
  // show in all the results.
  MxCell* child = vertexAt(graph, "", -50, -50);
  graph.AddCell(child, cells[1]);
  graph.NormalizeOrigin();

  EXPECT_EQ(cells[0]->Geometry->X, 0);
  EXPECT_FALSE(std::signbit(cells[0]->Geometry->X));
  EXPECT_EQ(cells[kCells / 2]->Geometry->X, 0);
  // The sign tells which zero was subtracted: −0 minus +0 stays −0, whereas −0 minus −0 would give
  // +0.
  EXPECT_TRUE(std::signbit(cells[kCells / 2]->Geometry->X));
  EXPECT_TRUE(std::isnan(cells[kCells / 3]->Geometry->X));
  EXPECT_EQ(cells[kCells - 1]->Geometry->Y, 0);
  // These indices avoid the cells that were given special values above, so the plain formulas hold
  // for them.
  for (int i : {1, kCells / 4, kCells - 2}) {
    EXPECT_EQ(cells[i]->Geometry->X, 10 + i % 7) << i;
    EXPECT_EQ(cells[i]->Geometry->Y, 27 + i % 5) << i;
  }
  EXPECT_EQ(child->Geometry->X, -50);
  EXPECT_EQ(child->Geometry->Y, -50);
}

// Every layer's cells take part, not only those of the default layer.
TEST(NormalizeOrigin, CellsOfEveryLayerTakePart) {
  // The x minimum, 20, comes from the second layer and the y minimum, 70, from the default one.
  // Both layers must move by the same (20, 70), or their cells would shift against each other. The
  // layer cell has no geometry and takes no part.
  MxGraph graph;
  auto layer = makeCell(graph, "L2");
  graph.AddCell(layer, graph.root());
  auto a = vertexAt(graph, "a", 50, 70);
  auto b = vertexAt(graph, "b", 20, 90);
  graph.AddCell(a, nullptr);
  graph.AddCell(b, layer);
  graph.NormalizeOrigin();
  EXPECT_EQ(a->Geometry->X, 30);
  EXPECT_EQ(a->Geometry->Y, 0);
  EXPECT_EQ(b->Geometry->X, 0);
  EXPECT_EQ(b->Geometry->Y, 20);
}

// The end points belong to cells directly in the layer, so they count, while the label's relative
// 0.5 does not. That gives x = min(100, 0, 300) = 0 and y = min(120, 10, 100) = 10, so nothing
// moves sideways and everything moves up by 10.
TEST(NormalizeOrigin, SourceAndTargetPointsCount) {
  MxGraph graph;
  auto vertex = vertexAt(graph, "v", 100, 120);
  auto label = makeCell(graph, "t");
  MxGeometry geo = at(0.5, 0);
  setRelative(&geo);
  geo.SourcePoint = MxPoint{0, 10, ""};
  label->Geometry = geo;
  auto edge = makeCell(graph, "e");
  MxGeometry edgeGeo;
  setRelative(&edgeGeo);
  edgeGeo.TargetPoint = MxPoint{300, 100, ""};
  edge->Geometry = edgeGeo;
  graph.AddCell(vertex, nullptr);
  graph.AddCell(label, nullptr);
  graph.AddCell(edge, nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(vertex->Geometry->X, 100);
  EXPECT_EQ(vertex->Geometry->Y, 110);
  EXPECT_EQ(label->Geometry->X, 0.5);
  EXPECT_EQ(label->Geometry->SourcePoint->X, 0);
  EXPECT_EQ(label->Geometry->SourcePoint->Y, 0);
  EXPECT_EQ(edge->Geometry->TargetPoint->X, 300);
  EXPECT_EQ(edge->Geometry->TargetPoint->Y, 90);
}

// Subtracting a negative minimum moves cells right and down: with (−20, −7.5), a goes to y = 5 +
// 7.5 and b to x = 3 + 20.
TEST(NormalizeOrigin, NegativeMinimaFromDifferentCells) {
  MxGraph graph;
  auto a = vertexAt(graph, "a", -20, 5);
  auto b = vertexAt(graph, "b", 3, -7.5);
  graph.AddCell(a, nullptr);
  graph.AddCell(b, nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(a->Geometry->X, 0);
  EXPECT_EQ(a->Geometry->Y, 12.5);
  EXPECT_EQ(b->Geometry->X, 23);
  EXPECT_EQ(b->Geometry->Y, 0);
}

// No absolute coordinate exists here: the position is relative, the point array is empty and the
// other cell has no geometry. The call must cope with having no minimum at all.
TEST(NormalizeOrigin, NothingToCountChangesNothing) {
  MxGraph graph;
  auto edge = makeCell(graph, "e");
  MxGeometry geo = at(5, 6);
  setRelative(&geo);
  geo.Points = MxPointArray{};
  edge->Geometry = geo;
  graph.AddCell(edge, nullptr);
  graph.AddCell(makeCell(graph, "plain"), nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(edge->Geometry->X, 5);
  EXPECT_EQ(edge->Geometry->Y, 6);
}

// A NaN position takes no part in the minimum, so it cannot turn every other
// coordinate into NaN; it stays NaN itself.
TEST(NormalizeOrigin, NaNPositionTakesNoPart) {
  MxGraph graph;
  auto broken = vertexAt(graph, "n", std::nan(""), 40);
  auto a = vertexAt(graph, "a", 5, 8);
  graph.AddCell(broken, nullptr);
  graph.AddCell(a, nullptr);
  graph.NormalizeOrigin();
  EXPECT_TRUE(std::isnan(broken->Geometry->X));
  EXPECT_EQ(broken->Geometry->Y, 32);
  EXPECT_EQ(a->Geometry->X, 0);
  EXPECT_EQ(a->Geometry->Y, 0);
}

// The same when the NaN comes after a number and before a smaller one.
TEST(NormalizeOrigin, NaNBetweenNumbersTakesNoPart) {
  // Each axis is judged alone, so the cell with the NaN y still supplies the x minimum of 1. For y
  // only 8 and 50 remain, which move to 0 and 42.
  MxGraph graph;
  auto a = vertexAt(graph, "a", 5, 8);
  auto broken = vertexAt(graph, "n", 1, std::nan(""));
  auto b = vertexAt(graph, "b", 3, 50);
  graph.AddCell(a, nullptr);
  graph.AddCell(broken, nullptr);
  graph.AddCell(b, nullptr);
  graph.NormalizeOrigin();
  EXPECT_EQ(a->Geometry->X, 4);
  EXPECT_EQ(a->Geometry->Y, 0);
  EXPECT_EQ(broken->Geometry->X, 0);
  EXPECT_TRUE(std::isnan(broken->Geometry->Y));
  EXPECT_EQ(b->Geometry->X, 2);
  EXPECT_EQ(b->Geometry->Y, 42);
}

// The shift is applied per list entry, not per distinct cell. With the minimum (10, 10), b goes
// from (30, 40) by two steps to (10, 20).
TEST(NormalizeOrigin, EachListEntryMovesOnce) {
  MxGraph graph;
  auto a = vertexAt(graph, "a", 10, 10);
  auto b = vertexAt(graph, "b", 30, 40);
  graph.AddCell(a, nullptr);
  graph.AddCell(b, nullptr);
  graph.AddCell(b, nullptr);  // listed twice: shifted twice
  graph.NormalizeOrigin();
  EXPECT_EQ(a->Geometry->X, 0);
  EXPECT_EQ(b->Geometry->X, 10);
  EXPECT_EQ(b->Geometry->Y, 20);
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// Freeing the first cells leaves every later one as it was; freeing less
// than before, or everything, afterwards is safe (the sanitizer build checks
// the memory).
TEST(MxCellStore, ReleasingTheFirstCellsKeepsTheRest) {
  MxCellStore store;
  std::vector<MxCell*> cells;
  const std::string style(100, 's');  // long enough to live outside the cell
  for (int i = 0; i < 1000; ++i) {
    MxCell* cell = store.make();
    cell->ID = std::to_string(i);
    cell->Style = style;
    cells.push_back(cell);
  }
  EXPECT_EQ(store.size(), 1000u);
  store.releaseBefore(500);
  // The pointers before index 500 are dangling from here on, so the check starts at the first cell
  // that was kept.
  for (size_t i = 500; i < cells.size(); ++i) {
    ASSERT_EQ(cells[i]->ID, std::to_string(i));
    ASSERT_EQ(cells[i]->Style, style);
  }
  // The argument is a position counted from the first cell ever made, not a number of further
  // cells: 200 lies below what is already released, 1000 releases the rest, and 5000 reaches past
  // the end.
  store.releaseBefore(200);
  store.releaseBefore(1000);
  store.releaseBefore(5000);
  // The store must still hand out usable cells after everything in it has been released.
  MxCell* later = store.make();
  later->ID = "after";
  EXPECT_EQ(later->ID, "after");
}

}  // namespace
}  // namespace wendlow
