/*
 * Checks the corrections made to object geometry and stacking order. One half covers groups: they
 * grow over children that stick out to the left or top, sort their children, then take their order
 * from a background rectangle, and postDeserialize runs these steps in that sequence, as decoding
 * does for nested groups from the inside out. The other half covers shifts looked up by uid or
 * tid, which move and resize a shape's bounds and move its label the opposite way. Most tests
 * build objects by hand with the helpers below; one decodes JSON.
 */
#include "wendlow/models/gliffy_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wendlow/models/diagram_decoder.h"

namespace wendlow {
namespace {

// The group and rectangle uids decide which objects the group steps act on. The paper tape and
// browser uids have shift entries, while the rectangle has none and serves as the unchanged case.
constexpr const char* kRectangle = "com.gliffy.shape.basic.basic_v1.default.rectangle";
constexpr const char* kGroup = "com.gliffy.shape.basic.basic_v1.default.group";
constexpr const char* kPaperTape = "com.gliffy.shape.flowchart.flowchart_v1.default.paper_tape";
constexpr const char* kBrowser = "com.gliffy.shape.ui.ui_v3.containers_content.browser";

std::unique_ptr<GliffyObject> make(std::string uid, double x, double y, double w = 0,
                                   double h = 0) {
  auto obj = std::make_unique<GliffyObject>();
  obj->UID = std::move(uid);
  obj->X = x;
  obj->Y = y;
  obj->Width = w;
  obj->Height = h;
  return obj;
}

// The parent owns the child. The returned pointer stays good when Children grows or is sorted,
// since only the unique_ptrs move and not the objects, so tests can follow a child after its index
// has changed.
GliffyObject* add(GliffyObject& parent, std::unique_ptr<GliffyObject> child) {
  parent.Children.push_back(std::move(child));
  return parent.Children.back().get();
}

GliffyObject* addOrdered(GliffyObject& parent, std::unique_ptr<GliffyObject> child,
                         std::string order) {
  child->Order.text = std::move(order);
  return add(parent, std::move(child));
}

Bounds geometry(double x, double y, double w, double h) {
  Bounds geo;
  geo.X = x;
  geo.Y = y;
  geo.Width = w;
  geo.Height = h;
  return geo;
}

// Compares exactly, so it suits only inputs whose results come out without rounding differences;
// rotated shifts are checked with EXPECT_NEAR instead.
void expectGeometry(const Bounds& geo, double x, double y, double w, double h) {
  EXPECT_EQ(geo.X, x);
  EXPECT_EQ(geo.Y, y);
  EXPECT_EQ(geo.Width, w);
  EXPECT_EQ(geo.Height, h);
}

TEST(NormalizeChildrenCoordinates, GrowsTheGroupOverChildrenLeftOfIt) {
  auto group = make(kGroup, 100, 100, 50, 40);
  GliffyObject* right = add(*group, make("", 5, 10));
  GliffyObject* left = add(*group, make("", -10, 0));
  group->normalizeChildrenCoordinates();

  // The leftmost child lies at -10, so the group moves from 100 to 90 and widens from 50 to 60.
  // Each child then moves right by 10, from -10 to 0 and from 5 to 15, which leaves its place on
  // the page unchanged.
  EXPECT_EQ(group->X, 90);
  EXPECT_EQ(group->Width, 60);
  EXPECT_EQ(group->Y, 100);
  EXPECT_EQ(group->Height, 40);
  EXPECT_EQ(left->X, 0);
  EXPECT_EQ(right->X, 15);
  EXPECT_EQ(left->Y, 0);
  EXPECT_EQ(right->Y, 10);
}

TEST(NormalizeChildrenCoordinates, GrowsTheGroupOverChildrenAboveIt) {
  auto group = make(kGroup, 100, 100, 50, 40);
  GliffyObject* low = add(*group, make("", 5, 10));
  GliffyObject* high = add(*group, make("", 8, -4));
  group->normalizeChildrenCoordinates();

  EXPECT_EQ(group->X, 100);
  EXPECT_EQ(group->Width, 50);
  // The same rule on the other axis: the smallest Y is -4, so Y goes from 100 to 96, the height
  // from 40 to 44, and the child at 10 moves to 14.
  EXPECT_EQ(group->Y, 96);
  EXPECT_EQ(group->Height, 44);
  EXPECT_EQ(high->Y, 0);
  EXPECT_EQ(low->Y, 14);
  EXPECT_EQ(high->X, 8);
}

TEST(NormalizeChildrenCoordinates, LeavesAGroupAloneButSortsItsChildrenByY) {
  auto group = make(kGroup, 100, 100, 50, 40);
  // Beyond the right and bottom edges is left as it is.
  GliffyObject* a = add(*group, make("", 5, 10));
  // Shares Y 10 with the child added before it but has the smaller X, so it shows that X settles
  // the order among equal Y.
  GliffyObject* b = add(*group, make("", 0, 10));
  GliffyObject* c = add(*group, make("", 70, 0));
  GliffyObject* d = add(*group, make("", 3, 90));
  group->normalizeChildrenCoordinates();

  expectGeometry(geometry(group->X, group->Y, group->Width, group->Height), 100, 100, 50, 40);
  // By X first (b, d, a, c), then stably by Y: equal Y keep the X order.
  ASSERT_EQ(group->Children.size(), 4u);
  EXPECT_EQ(group->Children[0].get(), c);
  EXPECT_EQ(group->Children[1].get(), b);
  EXPECT_EQ(group->Children[2].get(), a);
  EXPECT_EQ(group->Children[3].get(), d);
  EXPECT_EQ(a->X, 5);
  EXPECT_EQ(d->Y, 90);
}

// A child counts as background only if it is a rectangle at 0,0 with exactly the group's size and
// its order reads as a 64-bit integer. The largest such order replaces the group's own, even when
// it is smaller.
TEST(AdjustZOrder, TakesTheLargestOrderOfFullSizeBackgroundRectangles) {
  struct Child {
    const char* uid;
    double x, y, w, h;
    const char* order;
  };
  struct Case {
    const char* name;
    std::vector<Child> children;
    const char* expected;
  };
  const Case cases[] = {
      {"one background", {{kRectangle, 0, 0, 200, 100, "7"}}, "7"},
      {"largest of two",
       {{kRectangle, 0, 0, 200, 100, "7"}, {kRectangle, 0, 0, 200, 100, "12"}},
       "12"},
      {"not an integer", {{kRectangle, 0, 0, 200, 100, "7.0"}}, "3"},
      {"unreadable skipped",
       {{kRectangle, 0, 0, 200, 100, "x"}, {kRectangle, 0, 0, 200, 100, "5"}},
       "5"},
      {"sign and zeros rewritten", {{kRectangle, 0, 0, 200, 100, "+007"}}, "7"},
      {"negatives", {{kRectangle, 0, 0, 200, 100, "-8"}, {kRectangle, 0, 0, 200, 100, "-3"}}, "-3"},
      {"beyond int64", {{kRectangle, 0, 0, 200, 100, "9223372036854775808"}}, "3"},
      {"too narrow", {{kRectangle, 0, 0, 199, 100, "7"}}, "3"},
      {"too low", {{kRectangle, 0, 0, 200, 99.5, "7"}}, "3"},
      {"not at the corner", {{kRectangle, 0, 1, 200, 100, "7"}}, "3"},
      {"another shape",
       {{"com.gliffy.shape.basic.basic_v1.default.square", 0, 0, 200, 100, "7"}},
       "3"},
      {"smaller than own order", {{kRectangle, 0, 0, 200, 100, "1"}}, "1"},
  };
  for (const auto& c : cases) {
    auto group = make(kGroup, 50, 50, 200, 100);
    // The group's own order is 3, so an expected "3" in the table means that no child qualified
    // and the order was kept.
    group->Order.text = "3";
    for (const auto& child : c.children)
      addOrdered(*group, make(child.uid, child.x, child.y, child.w, child.h), child.order);
    // Called without normalising first, so the children's coordinates are compared as given,
    // relative to the group; its own position of 50,50 plays no part.
    group->adjustZOrder();
    EXPECT_EQ(group->Order.text, c.expected) << c.name;
  }
}

TEST(PostDeserialize, NormalisesGroupsBeforeReadingTheBackground) {
  // A background 10 wider than its group, sticking out by 10 on the left,
  // fills the widened group exactly.
  auto group = make(kGroup, 100, 100, 200, 100);
  group->Order.text = "3";
  GliffyObject* background = addOrdered(*group, make(kRectangle, -10, 0, 210, 100), "9");
  add(*group, make("", 20, 20, 10, 10));
  // The order of steps matters: before normalising, the rectangle sits at -10 and is 210 wide
  // against the group's 200, so it would not count as a background and the order would stay 3.
  group->postDeserialize();
  EXPECT_EQ(background->X, 0);
  EXPECT_EQ(group->X, 90);
  EXPECT_EQ(group->Width, 210);
  EXPECT_EQ(group->Order.text, "9");
}

TEST(PostDeserialize, LeavesObjectsThatAreNoGroupAlone) {
  auto shape = make(kRectangle, 100, 100, 200, 100);
  shape->Order.text = "3";
  add(*shape, make("", 20, 20));
  GliffyObject* outside = addOrdered(*shape, make(kRectangle, -10, 0, 210, 100), "9");
  shape->postDeserialize();
  EXPECT_EQ(shape->X, 100);
  EXPECT_EQ(outside->X, -10);
  EXPECT_EQ(shape->Order.text, "3");
  // Sorting would have put this child first, by its smaller X as well as its smaller Y, so its
  // place shows that the children were not sorted.
  EXPECT_EQ(shape->Children[1].get(), outside);
}

TEST(DecodeDiagram, NormalisesNestedGroupsInnermostFirst) {
  // The inner group grows to the left over its background (x -5), so the
  // outer group sees it at -15 and not at -10.
  const char* json = R"({"stage":{"objects":[
    {"id":"outer","uid":"com.gliffy.shape.basic.basic_v1.default.group","order":1,
     "x":100,"y":100,"width":50,"height":50,"children":[
      {"id":"inner","uid":"com.gliffy.shape.basic.basic_v1.default.group","order":2,
       "x":-10,"y":20,"width":20,"height":20,"children":[
        {"id":"bg","uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","order":9,
         "x":-5,"y":0,"width":25,"height":20,"graphic":{"type":"Shape","Shape":{}}},
        {"id":"dot","x":2,"y":3,"width":1,"height":1,"graphic":{"type":"Shape","Shape":{}}}]},
      {"id":"top","x":5,"y":-8,"width":4,"height":4,"graphic":{"type":"Shape","Shape":{}}}]}]}})";
  auto diagram = DecodeDiagram(json);
  ASSERT_TRUE(diagram.has_value()) << diagram.error().message;
  ASSERT_EQ(diagram->stage.Objects.size(), 1u);
  const GliffyObject& outer = *diagram->stage.Objects[0];
  // The inner group moves from -10 to -15 and widens from 20 to 25. The outer one then grows by 15
  // to the left (100 to 85, 50 to 65) and by 8 upwards for "top" (100 to 92, 50 to 58).
  expectGeometry(geometry(outer.X, outer.Y, outer.Width, outer.Height), 85, 92, 65, 58);
  EXPECT_EQ(outer.Order.text, "1");

  ASSERT_EQ(outer.Children.size(), 2u);
  const GliffyObject& top = *outer.Children[0];
  const GliffyObject& inner = *outer.Children[1];
  EXPECT_EQ(top.ID, "top");
  expectGeometry(geometry(top.X, top.Y, top.Width, top.Height), 20, 0, 4, 4);
  EXPECT_EQ(inner.ID, "inner");
  expectGeometry(geometry(inner.X, inner.Y, inner.Width, inner.Height), 0, 28, 25, 20);
  // The background's 25 by 20 matches the inner group only after that group has widened, and then
  // its order 9 replaces 2. The outer group has no such rectangle among its direct children and
  // keeps 1.
  EXPECT_EQ(inner.Order.text, "9");

  ASSERT_EQ(inner.Children.size(), 2u);
  EXPECT_EQ(inner.Children[0]->ID, "bg");
  EXPECT_EQ(inner.Children[0]->X, 0);
  EXPECT_EQ(inner.Children[1]->ID, "dot");
  EXPECT_EQ(inner.Children[1]->X, 7);
  EXPECT_EQ(inner.Children[1]->Y, 3);
}

TEST(GetAdjustShifts, ReadsFractionsBelowOneAndUnitsOtherwise) {
  GliffyObject obj;
  // The first and third numbers scale with the width, the second and fourth with the height: 0.5
  // of 100 is 50, and -0.25 of 40 is -10.
  expectGeometry(obj.getAdjustShifts({0.5, -0.25, 0.999, -0.1}, 7, 9, 100, 40), 50, -10, 99.9, -4);
  // Exactly 1 or -1 is one unit, not the whole size.
  expectGeometry(obj.getAdjustShifts({1, -1, 40, -40}, 7, 9, 100, 50), 1, -1, 40, -40);
}

TEST(GetAdjustShifts, AddsTheRotatedShiftToTheUnrotatedOne) {
  const std::vector<double> entry = {0, -0.1, 0, 0.2};
  struct Case {
    double rotation, x, y;
  };
  // 90 degrees: the shift (0, -5) turns into (5, 0) and is added to itself.
  // 180 degrees: it turns into (0, 5) and cancels out.
  const Case cases[] = {{90, 5, -5}, {180, 0, 0}, {0, 0, -5}, {-90, 0, -5}};
  // At -90 the expected shift equals the unrotated one: a negative rotation adds nothing, where
  // turning the shift would have given (-5, -5).
  for (const auto& c : cases) {
    GliffyObject obj;
    obj.Rotation = c.rotation;
    const Bounds shifts = obj.getAdjustShifts(entry, 10, 20, 100, 50);
    EXPECT_NEAR(shifts.X, c.x, 1e-12) << c.rotation;
    EXPECT_NEAR(shifts.Y, c.y, 1e-12) << c.rotation;
    EXPECT_EQ(shifts.Width, 0) << c.rotation;
    // The size change is not rotated: 0.2 of the height 50 is 10 at each angle.
    EXPECT_EQ(shifts.Height, 10) << c.rotation;
  }
}

TEST(AdjustGeo, ShiftsAndResizesByTheEntry) {
  // The object itself has no size here; the shift is worked out from the bounds passed in. For a
  // height of 50, Y moves by -5 and the height grows by 10.
  auto tape = make(kPaperTape, 0, 0);
  Bounds geo = geometry(10, 20, 100, 50);
  tape->adjustGeo(geo);
  expectGeometry(geo, 10, 15, 100, 60);

  tape->Rotation = 90;
  geo = geometry(10, 20, 100, 50);
  tape->adjustGeo(geo);
  // With the rotation, the shift (0, -5) gains its turned copy (5, 0), so X moves as well, from 10
  // to 15.
  expectGeometry(geo, 15, 15, 100, 60);

  // Units move by the same amount whatever the size.
  auto node = make("com.gliffy.shape.uml.uml_v2.deployment.node", 0, 0);
  geo = geometry(10, 20, 300, 5);
  node->adjustGeo(geo);
  expectGeometry(geo, 10, 10, 310, 15);

  // The fifth number of an entry changes nothing here.
  auto browser = make(kBrowser, 0, 0);
  geo = geometry(10, 20, 300, 200);
  browser->adjustGeo(geo);
  expectGeometry(geo, 10, -20, 300, 240);

  auto plain = make(kRectangle, 0, 0);
  geo = geometry(10, 20, 100, 50);
  plain->adjustGeo(geo);
  expectGeometry(geo, 10, 20, 100, 50);
}

TEST(AdjustGeo, FallsBackToTheShapeTid) {
  // This uid has no entry of its own, so the lookup goes on to the tid of the graphic's shape,
  // which moves X by 35 and takes 70 off the width.
  auto obj = make("com.gliffy.shape.basic.basic_v1.default.unknown", 0, 0);
  obj->graphic = std::make_unique<Graphic>();
  obj->graphic->Type = "Shape";
  obj->graphic->Put(std::make_unique<GliffyShape>());
  obj->graphic->Shape()->TID = "com.gliffy.stencil.boundary_lifeline.uml_v2";
  Bounds geo = geometry(10, 20, 100, 50);
  obj->adjustGeo(geo);
  expectGeometry(geo, 45, 20, 30, 50);

  // The uid entry wins over the tid entry.
  obj->UID = kPaperTape;
  geo = geometry(10, 20, 100, 50);
  obj->adjustGeo(geo);
  expectGeometry(geo, 10, 15, 100, 60);

  // The label never moves by tid.
  obj->UID.clear();
  // With the uid cleared, only the tid could still supply an entry, and adjustTextPos does not
  // consult it.
  auto label = make("", 5, 5);
  obj->adjustTextPos(*label);
  EXPECT_EQ(label->X, 5);
  EXPECT_EQ(label->Y, 5);
}

TEST(AdjustTextPos, MovesTheLabelAgainstTheShiftOfTheObjectsOwnGeometry) {
  auto tape = make(kPaperTape, 10, 20, 100, 50);
  auto label = make("", 5, 5);
  // Uses the object's own 100 by 50. The shape's Y shift is -5, so the label's Y goes up by 5,
  // from 5 to 10.
  tape->adjustTextPos(*label);
  EXPECT_EQ(label->X, 5);
  EXPECT_EQ(label->Y, 10);

  auto lifeline = make("com.gliffy.stencil.entity_lifeline.uml_v2", 0, 0, 40, 200);
  lifeline->adjustTextPos(*label);
  // The same label is passed on from call to call, so each expectation builds on the last: X goes
  // from 5 to -5 here, and Y keeps the 10 from the tape.
  EXPECT_EQ(label->X, -5);
  EXPECT_EQ(label->Y, 10);

  // An entry with more than four numbers keeps the label in place.
  auto browser = make(kBrowser, 10, 20, 300, 200);
  browser->adjustTextPos(*label);
  EXPECT_EQ(label->X, -5);
  EXPECT_EQ(label->Y, 10);

  auto plain = make(kRectangle, 10, 20, 100, 50);
  plain->adjustTextPos(*label);
  EXPECT_EQ(label->X, -5);
  EXPECT_EQ(label->Y, 10);
}

TEST(AdjustTextPos, FollowsTheRotatedShift) {
  auto tape = make(kPaperTape, 10, 20, 100, 50);
  tape->Rotation = 90;
  auto label = make("", 5, 5);
  tape->adjustTextPos(*label);
  // The rotated shift is (5, -5), and the label moves by its opposite, from (5, 5) to (0, 10).
  EXPECT_EQ(label->X, 0);
  EXPECT_EQ(label->Y, 10);
}

}  // namespace
}  // namespace wendlow
