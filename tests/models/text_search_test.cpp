#include "wendlow/models/text_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wendlow {
namespace {

using namespace std::string_view_literals;

TEST(ContainsText, Cases) {
  const struct {
    std::string_view text;
    std::string_view part;
    bool found;
  } cases[] = {
      {"com.gliffy.shape.swimlanes.swimlanes_v1.default.horizontal_two_lane_pool",
       "com.gliffy.shape.swimlanes", true},
      {"com.gliffy.shape.basic.basic_v1.default.rectangle", "com.gliffy.shape.swimlanes", false},
      {"shadow=0;strokeWidth=2;", "strokeWidth", true},
      {"shadow=0;strokeWidth=2;", "strokeColor", false},
      {"abc", "", true},
      {"", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"abc", "abc", true},
      {"a\0b"sv, "\0"sv, true},
  };
  for (const auto& c : cases) EXPECT_EQ(containsText(c.text, c.part), c.found) << c.text;
}

// Parts that begin and end like the text around them, at every place of
// texts that span several 16-byte steps, searched from every place: the
// answer is always that of find.
TEST(FindText, AgreesWithFindEverywhere) {
  const std::string parts[] = {"x", "xy", "xzx", "xyzzy", "opacity=", "xxxxxxxxxxxxxxxxxxy"};
  for (const std::string& part : parts) {
    for (size_t length = 0; length < 70; ++length) {
      for (size_t at = 0; at + part.size() <= length + part.size(); ++at) {
        // Near misses everywhere: the first and last byte of the part.
        std::string text(length, part.front());
        for (size_t k = 1; k < text.size(); k += 3) text[k] = part.back();
        if (at + part.size() <= text.size()) text.replace(at, part.size(), part);
        ASSERT_EQ(containsText(text, part), text.find(part) != std::string::npos)
            << '"' << text << "\" / \"" << part << '"';
        for (size_t from = 0; from <= text.size() + 1; ++from)
          ASSERT_EQ(findText(text, part, from), std::string_view(text).find(part, from))
              << '"' << text << "\" / \"" << part << "\" from " << from;
      }
    }
  }
}

TEST(FindText, EmptyPartIsFoundWhereTheSearchStarts) {
  EXPECT_EQ(findText("abc", "", 2), 2u);
  EXPECT_EQ(findText("abc", "", 3), 3u);
  EXPECT_EQ(findText("abc", "", 4), std::string_view::npos);
}

}  // namespace
}  // namespace wendlow
