/*
 * Checks three small derivations on shape objects: a stroke width rounded to an integer, the
 * no-fill test on a TID, and the removal of base64 markers from an image URL. Each case sets one
 * member on a fresh object and compares one result, so cases don't affect one another.
 */
#include "wendlow/models/gliffy_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace wendlow {
namespace {

TEST(GliffyShapes, StrokeWidthRoundsHalvesAwayFromZero) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Widths beyond the int64_t range, infinities included, stop at these two ends, and NaN gives 0.
  constexpr int64_t max = std::numeric_limits<int64_t>::max(),
                    min = std::numeric_limits<int64_t>::min();
  struct Case {
    double width;
    int64_t expected;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {0.5, 1},
      {-0.5, -1},
      {2.4999, 2},
      {1.5, 2},
      {0, 0},
      {-0.2, 0},
      {7, 7},
      {std::nan(""), 0},
      {1e300, max},
      {-1e300, min},
      {inf, max},
      {-inf, min},
      {9223372036854775807.0, max},  // rounds to 2^63, one past the largest
      {-9223372036854775808.0, min},
  };
  for (const auto& c : cases) {
    GliffyLine line;
    line.StrokeWidth = c.width;
    EXPECT_EQ(line.StrokeWidthValue(), c.expected) << c.width;
  }
}

// The match is a case-sensitive substring search, so no_fill counts inside a longer TID while
// NO_FILL does not.
TEST(GliffyShapes, NoFill) {
  struct Case {
    std::string tid;
    bool expected;
  } cases[] = {
      {"", false},
      {"no_fill", true},
      {"com.gliffy.stencil.rectangle.no_fill_line_dashed", true},
      {"com.gliffy.stencil.rectangle.basic_v1", false},
      {"nofill", false},
      {"NO_FILL", false},
  };
  for (const auto& c : cases) {
    GliffySvg svg;
    svg.TID = c.tid;
    EXPECT_EQ(svg.NoFill(), c.expected) << c.tid;
  }
}

// A marker is the semicolon together with base64; the comma that follows it in a data URL stays.
TEST(GliffyShapes, CleanURLDropsEveryBase64Marker) {
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {"data:image/png;base64,iVBOR", "data:image/png,iVBOR"},
      {"a;base64;base64b;base64", "ab"},
      {";base;base6464", ";base64"},  // removal does not rescan what it joins
      {"http://example.com/x.png", "http://example.com/x.png"},
      {"", ""},
  };
  for (const auto& c : cases) {
    GliffyImage image;
    image.URL = c.url;
    EXPECT_EQ(image.CleanURL(), c.expected) << c.url;
  }
}

}  // namespace
}  // namespace wendlow
