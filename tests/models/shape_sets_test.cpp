/*
 * Pins the contents of fixed tables of shape identifiers: several sets asked only for membership,
 * and a map from identifier to a list of numbers. Sizes are checked first, then chosen identifiers
 * and near misses, then the whole map entry by entry. The last test builds a small set of its own
 * to try members of differing lengths, and returns to the map to check what its lookup points at.
 * The tests only read the shared tables, so they can run in any order.
 */
#include "wendlow/models/shape_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wendlow {
namespace {

// An identifier added or removed on purpose needs its number changed here too. Swapping one
// identifier for another keeps the count, so the tests below look identifiers up by name.
TEST(ShapeSets, HoldTheirEntryCounts) {
  // Duplicate or dropped entries show up as a wrong count.
  EXPECT_EQ(graphicalessShapes.size(), 72u);
  EXPECT_EQ(groupShapes.size(), 42u);
  EXPECT_EQ(mindmapShapes.size(), 3u);
  EXPECT_EQ(fillColorIsStroke.size(), 1u);
  EXPECT_EQ(deeplyNestedLinks.size(), 4u);
  EXPECT_EQ(forceConstraintsShapes.size(), 1u);
  // The eleven entries are written out in full in LooksUpEveryEntryExactly, so a new one belongs
  // in both places.
  EXPECT_EQ(shapeCoordFix.size(), 11u);
}

TEST(ShapeSets, FourteenIdentifiersStandInBothLongSets) {
  const char* shared[] = {
      "com.gliffy.shape.erd.erd_v1.default.entity_with_attributes",
      "com.gliffy.shape.erd.erd_v1.default.entity_with_multiple_attributes",
      "com.gliffy.shape.ui.ui_v3.navigation.navbar",
      "com.gliffy.shape.uml.uml_v1.default.class",
      "com.gliffy.shape.uml.uml_v1.default.object_timeline",
      "com.gliffy.shape.uml.uml_v2.class.package",
      "com.gliffy.shape.uml.uml_v2.class.class",
      "com.gliffy.shape.uml.uml_v2.class.class2",
      "com.gliffy.shape.uml.uml_v2.class.interface",
      "com.gliffy.shape.uml.uml_v2.class.enumeration",
      "com.gliffy.shape.uml.uml_v2.sequence.lifeline",
      "com.gliffy.shape.uml.uml_v2.sequence.boundary_lifeline",
      "com.gliffy.shape.uml.uml_v2.sequence.control_lifeline",
      "com.gliffy.shape.uml.uml_v2.sequence.entity_lifeline",
  };
  for (const char* id : shared) {
    EXPECT_TRUE(graphicalessShapes.contains(id)) << id;
    EXPECT_TRUE(groupShapes.contains(id)) << id;
  }
  // Each set stands on its own beyond the shared part.
  EXPECT_TRUE(groupShapes.contains("com.gliffy.shape.uml.uml_v1.default.object"));
  // This identifier is the beginning of the shared "object_timeline" one, so a lookup that
  // accepted prefixes would fail here.
  EXPECT_FALSE(graphicalessShapes.contains("com.gliffy.shape.uml.uml_v1.default.object"));
  EXPECT_TRUE(graphicalessShapes.contains("com.gliffy.shape.sitemap.sitemap_v2.cloud"));
  EXPECT_FALSE(groupShapes.contains("com.gliffy.shape.sitemap.sitemap_v2.cloud"));
}

TEST(ShapeSets, MembershipIsExact) {
  struct Case {
    // A reference, so the cases ask the real tables and not copies of them.
    const IdentifierSet& set;
    std::string id;
    bool member;
  };
  // Misses differ from a member by little: uml_v1 for uml_v2, one capital, a trailing space, a
  // missing last part. The spelling "orthoganal" is the one the set holds, so correcting it in the
  // table would break the lookup.
  const Case cases[] = {
      {forceConstraintsShapes, "com.gliffy.shape.uml.uml_v2.class.association", true},
      {forceConstraintsShapes, "com.gliffy.shape.uml.uml_v1.default.association", false},
      {graphicalessShapes, "com.gliffy.shape.uml.uml_v1.default.association", true},
      {graphicalessShapes, "com.gliffy.shape.uml.uml_v2.class.association", false},
      {mindmapShapes, "com.gliffy.shape.mindmap.mindmap_v1.default.child_node", true},
      {mindmapShapes, "com.gliffy.shape.mindmap.mindmap_v1.default.Child_node", false},
      {mindmapShapes, "com.gliffy.shape.mindmap.mindmap_v1.default.child_node ", false},
      {mindmapShapes, "com.gliffy.shape.mindmap.mindmap_v1.default", false},
      {fillColorIsStroke, "com.gliffy.stencil.rectangle.no_fill_line_bottom_2px_off", true},
      {deeplyNestedLinks, "com.gliffy.shape.basic.basic_v1.default.chevron_tail_left", true},
      {groupShapes, "com.gliffy.shape.uml.uml_v2.state_machine.orthoganal_state", true},
      {groupShapes, "com.gliffy.shape.uml.uml_v2.state_machine.orthogonal_state", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.set.contains(c.id), c.member) << '"' << c.id << '"';

  for (const IdentifierSet* set : {&graphicalessShapes, &groupShapes, &mindmapShapes,
                                   &fillColorIsStroke, &deeplyNestedLinks, &forceConstraintsShapes})
    EXPECT_FALSE(set->contains(""));
}

TEST(ShapeCoordFix, LooksUpEveryEntryExactly) {
  // Lists may differ in length: the browser has five numbers, the others four. Comparing the
  // doubles exactly works as long as the table holds the same literals, not computed values.
  const std::pair<std::string, std::vector<double>> entries[] = {
      {"com.gliffy.shape.flowchart.flowchart_v1.default.paper_tape", {0, -0.1, 0, 0.2}},
      {"com.gliffy.shape.uml.uml_v1.default.node", {0, -10, 10, 10}},
      {"com.gliffy.shape.uml.uml_v2.deployment.node", {0, -10, 10, 10}},
      {"com.gliffy.shape.uml.uml_v2.deployment.device_node", {0, -10, 10, 10}},
      {"com.gliffy.shape.uml.uml_v2.deployment.execution_environment_node", {0, -10, 10, 10}},
      {"com.gliffy.shape.flowchart.flowchart_v1.default.data_storage", {0, 0, 0.115, 0}},
      {"com.gliffy.shape.flowchart.flowchart_v1.default.database", {0, 0, 0, 0.15}},
      {"com.gliffy.stencil.entity_lifeline.uml_v2", {10, 0, -20, 0}},
      {"com.gliffy.stencil.boundary_lifeline.uml_v2", {35, 0, -70, 0}},
      {"com.gliffy.stencil.control_lifeline.uml_v2", {10, 0, -20, 0}},
      {"com.gliffy.shape.ui.ui_v3.containers_content.browser", {0, -40, 0, 40, 1}},
  };
  for (const auto& [id, numbers] : entries) {
    const std::vector<double>* found = lookupShapeCoordFix(id);
    // Must stop the test on null, since the next line dereferences the pointer.
    ASSERT_NE(found, nullptr) << id;
    EXPECT_EQ(*found, numbers) << id;
  }
  EXPECT_EQ(lookupShapeCoordFix(""), nullptr);
  EXPECT_EQ(lookupShapeCoordFix("com.gliffy.shape.flowchart.flowchart_v1.default.Paper_tape"),
            nullptr);
  EXPECT_EQ(lookupShapeCoordFix("com.gliffy.shape.flowchart.flowchart_v1.default.paper_tape "),
            nullptr);
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// The quick filter in front of each set never turns a member away, whatever
// its length, and exact membership still decides.
TEST(ShapeSets, FilterKeepsEveryMember) {
  // Lengths lie on both sides of eight bytes (7, 8, 9), with very short ones and one of 49.
  const IdentifierSet set{"",
                          "a",
                          "ab",
                          "abcdefg",
                          "abcdefgh",
                          "abcdefghi",
                          "com.gliffy.shape.basic.basic_v1.default.rectangle"};
  for (std::string_view id : {"", "a", "ab", "abcdefg", "abcdefgh", "abcdefghi",
                              "com.gliffy.shape.basic.basic_v1.default.rectangle"}) {
    EXPECT_TRUE(set.contains(id)) << id;
  }
  // Each miss resembles a member: "xbcdefgh" differs from "abcdefgh" in its first byte only,
  // "rectanglE" in its last, and "rectangle" is as long as "abcdefghi" and ends the longest
  // member.
  for (std::string_view id : {"b", "abc", "xbcdefgh", "abcdefghij", "rectangle",
                              "com.gliffy.shape.basic.basic_v1.default.rectanglE"}) {
    EXPECT_FALSE(set.contains(id)) << id;
  }
  // Compares addresses, not numbers: the lookup must return the table's own list. The binding has
  // to stay a reference, as a copied entry would have another address.
  for (const auto& [id, fix] : shapeCoordFix) EXPECT_EQ(lookupShapeCoordFix(id), &fix) << id;
  EXPECT_EQ(lookupShapeCoordFix("com.gliffy.shape.basic.basic_v1.default.rectangle"), nullptr);
}

}  // namespace
}  // namespace wendlow
