#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "wendlow/models/diagram_decoder.h"

namespace wendlow {
namespace {

// Every file of the JSON conformance suite, placed as the value of a member
// that no record knows beside an empty stage, gets the verdict the list
// expects.
TEST(JsonTestSuite, VerdictsMatchTheList) {
  const std::string dir = WENDLOW_TEST_DATA_DIR "/json-test-suite/";
  std::ifstream list(dir + "expected.tsv");
  ASSERT_TRUE(list) << "cannot open " << dir << "expected.tsv";
  std::string line;
  std::getline(list, line);  // header
  int checked = 0;
  std::vector<std::string> mismatches;
  while (std::getline(list, line)) {
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string name = line.substr(0, tab);
    const std::string verdict = line.substr(tab + 1);
    ASSERT_TRUE(verdict == "accept" || verdict == "reject") << line;

    std::ifstream file(dir + name, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << name;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    auto decoded = DecodeDiagram("{\"stage\":{},\"ignored\": " + bytes + "}");
    if (decoded.has_value() != (verdict == "accept"))
      mismatches.push_back(name + " (expected " + verdict +
                           (decoded ? ")" : ", got: " + decoded.error().message + ")"));
    ++checked;
  }
  EXPECT_EQ(checked, 318);
  EXPECT_TRUE(mismatches.empty()) << [&] {
    std::ostringstream out;
    for (const auto& m : mismatches) out << "\n  " << m;
    return out.str();
  }();
}

}  // namespace
}  // namespace wendlow
