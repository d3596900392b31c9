// The translation table shipped in data/: every line is an entry that the
// reader takes exactly as written, and the entries have the form the
// conversion rules build styles from.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "wendlow/mapping/translation_table.h"

namespace wendlow {
namespace {

// The entries as the file's author wrote them, one per non-comment line.
std::map<std::string, std::string> writtenEntries() {
  std::ifstream in(WENDLOW_SHIPPED_TABLE);
  EXPECT_TRUE(in) << "cannot open " << WENDLOW_SHIPPED_TABLE;
  std::map<std::string, std::string> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    SCOPED_TRACE("line " + std::to_string(number) + ": " + line);
    if (line.empty() || line[0] == '#') continue;
    EXPECT_LT(line.size(), 65535u) << "an over-long line ends the reading";
    EXPECT_EQ(line.find_first_of(" \t\r"), std::string::npos) << "white space in an entry";
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << "no '=': the line would be skipped";
      continue;
    }
    std::string key = line.substr(0, eq);
    EXPECT_FALSE(key.empty());
    EXPECT_TRUE(entries.emplace(key, line.substr(eq + 1)).second)
        << "duplicate key: the later line would replace the earlier";
  }
  return entries;
}

TEST(ShippedTable, EveryLineIsReadAsWritten) {
  auto entries = writtenEntries();
  ASSERT_GT(entries.size(), 50u);
  auto table = TranslationTable::Read(WENDLOW_SHIPPED_TABLE);
  ASSERT_TRUE(table);
  for (const auto& [key, value] : entries) EXPECT_EQ(table->Lookup(key, ""), value) << key;
}

// A value is a shape name, then key=value pairs, without a closing ";" (the
// conversion adds it) and without a rotation (the rotation rule would take it
// for the shape's own and drop the object's rotation).
TEST(ShippedTable, EveryValueIsAShapeNameWithStylePairs) {
  for (const auto& [key, value] : writtenEntries()) {
    SCOPED_TRACE(key + "=" + value);
    ASSERT_FALSE(value.empty());
    EXPECT_NE(value.back(), ';');
    size_t start = 0;
    for (int piece = 0; start <= value.size(); ++piece) {
      size_t end = value.find(';', start);
      if (end == std::string::npos) end = value.size();
      std::string text = value.substr(start, end - start);
      if (piece == 0) {
        EXPECT_FALSE(text.empty()) << "no shape name";
        EXPECT_EQ(text.find('='), std::string::npos) << "the value starts with a pair";
      } else {
        auto eq = text.find('=');
        EXPECT_TRUE(eq != std::string::npos && eq > 0) << "not a pair: " << text;
        EXPECT_NE(text.substr(0, eq), "shape") << "a second shape name";
      }
      start = end + 1;
    }
    EXPECT_EQ(value.find("rotation"), std::string::npos);
  }
}

// The special rules recognise their shapes by pieces of the translated value.
TEST(ShippedTable, SpecialShapesCarryWhatTheirRulesLookFor) {
  auto table = TranslationTable::Read(WENDLOW_SHIPPED_TABLE);
  ASSERT_TRUE(table);
  struct Case {
    const char* uid;
    const char* prefix;  // the value starts with it
  } cases[] = {
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_single_lane_pool",
       "swimlane;collapsible=0"},
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.vertical_single_lane_pool",
       "swimlane;collapsible=0"},
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_four_lane_pool",
       "swimlane;collapsible=0"},
      {"com.gliffy.shape.uml.uml_v2.activity.frame", "mxgraph.sysml.package;labelX=32"},
      {"com.gliffy.shape.uml.uml_v2.sequence.interaction_use", "umlFrame"},
      {"com.gliffy.shape.uml.uml_v2.sequence.alt_combined_fragment", "umlFrame"},
      {"com.gliffy.shape.uml.uml_v2.sequence.opt_combined_fragment", "umlFrame"},
      {"com.gliffy.shape.uml.uml_v2.sequence.loop_combined_fragment", "umlFrame"},
      {"com.gliffy.shape.mindmap.mindmap_v1.default.main_topic", "rectangle;rounded=1"},
      {"com.gliffy.shape.mindmap.mindmap_v1.default.subtopic", "rectangle;rounded=1"},
      {"com.gliffy.shape.mindmap.mindmap_v1.default.child_node", "rectangle;rounded=1"},
      {"com.gliffy.shape.basic.basic_v1.default.image", "image;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    EXPECT_EQ(table->Lookup(c.uid, "").rfind(c.prefix, 0), 0u) << table->Lookup(c.uid, "");
  }
}

}  // namespace
}  // namespace wendlow
