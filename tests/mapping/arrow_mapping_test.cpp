/*
 * Pins down the exact style text produced for arrow numbers and interpolation words. An arrow
 * number first selects an entry, and ToString then writes that entry for one end of the line: true
 * gives the start keys, false the end keys. Whole strings are compared, so key order and
 * semicolons count too.
 */
#include "wendlow/mapping/arrow_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace wendlow {
namespace {

TEST(ArrowMapping, EveryEntryAsLineEnd) {
  // The position in the array is the arrow number, so the rows must stay in this order. Entries 2
  // and 17 are equal, and so are 8 and 18.
  const char* const ends[] = {
      "endArrow=none;endFill=0;endSize=6;",
      "endArrow=open;endFill=0;endSize=6;",
      "endArrow=block;endFill=1;endSize=6;",
      "endArrow=block;endFill=0;endSize=6;",
      "endArrow=block;endFill=0;endSize=10;",
      "endArrow=diamond;endFill=0;endSize=12;",
      "endArrow=open;endFill=0;endSize=10;",
      "endArrow=diamond;endFill=1;endSize=12;",
      "endArrow=classic;endFill=1;endSize=6;",
      "endArrow=ERzeroToMany;endFill=1;endSize=10;",
      "endArrow=ERoneToMany;endFill=1;endSize=10;",
      "endArrow=ERmandOne;endFill=1;endSize=10;",
      "endArrow=ERone;endFill=1;endSize=10;",
      "endArrow=ERzeroToOne;endFill=1;endSize=10;",
      "endArrow=ERmany;endFill=1;endSize=10;",
      "endArrow=oval;endFill=0;endSize=10;targetPerimeterSpacing=6;;",
      "endArrow=dash;endFill=0;endSize=6;",
      "endArrow=block;endFill=1;endSize=6;",
      "endArrow=classic;endFill=1;endSize=6;",
      "endArrow=openAsync;endFill=0;endSize=10;",
  };
  for (int64_t n = 0; n < 20; ++n) {
    EXPECT_EQ(arrowMapping(n).ToString(false), ends[n]) << n;
  }
}

TEST(ArrowMapping, LineStartAndMissingNumbers) {
  struct Case {
    std::optional<int64_t> number;
    const char* start;
  };
  // A missing number, a negative one and one past the last entry, 19, give the same text as number
  // 0.
  const Case cases[] = {
      {0, "startArrow=none;startFill=0;startSize=6;"},
      {9, "startArrow=ERzeroToMany;startFill=1;startSize=10;"},
      {15, "startArrow=oval;startFill=0;startSize=10;sourcePerimeterSpacing=6;;"},
      {std::nullopt, "startArrow=none;startFill=0;startSize=6;"},
      {-1, "startArrow=none;startFill=0;startSize=6;"},
      {20, "startArrow=none;startFill=0;startSize=6;"},
      {42, "startArrow=none;startFill=0;startSize=6;"},
      {INT64_MIN, "startArrow=none;startFill=0;startSize=6;"},
  };
  for (const Case& c : cases) {
    // -99 is just the label printed for a missing number; no row uses it as input.
    EXPECT_EQ(arrowMapping(c.number).ToString(true), c.start) << c.number.value_or(-99);
  }
}

TEST(LineMapping, InterpolationWords) {
  struct Case {
    const char* word;
    const char* style;
  };
  // Words match in exact case, and an unknown word gives the same empty style as "linear".
  const Case cases[] = {
      {"linear", ""},
      {"orthogonal", "edgeStyle=orthogonal;"},
      {"quadratic", "curved=1;edgeStyle=orthogonalEdgeStyle;"},
      {"", ""},
      {"Orthogonal", ""},
      {"spline", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lineMapping(c.word), c.style) << c.word;
}

}  // namespace
}  // namespace wendlow
