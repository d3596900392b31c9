/*
 * Checks, row by row, how a comma-separated dash list and a line width become a style: a piece
 * that parses as a number is multiplied by the width, another piece is copied, and the results are
 * joined with blanks.
 */
#include "wendlow/mapping/dash_style_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace wendlow {
namespace {

TEST(DashStyleMapping, ScalesNumbersKeepsTheRest) {
  struct Case {
    const char* value;
    int64_t width;
    const char* style;
  };
  // For "2,-1.5" at width -2 the products are -4 and 3. The literal with the no-break space is
  // split because \xA0 directly followed by 2 would read as one longer hex escape.
  const Case cases[] = {
      {"", 5, ""},
      {"2,2", 2, "dashed=1;fixDash=1;dashPattern=4 4;"},
      {"5, 2.5", 1, "dashed=1;fixDash=1;dashPattern=5 2.5;"},
      {"1,3", 0, "dashed=1;fixDash=1;dashPattern=0 0;"},
      {"4", 3, "dashed=1;fixDash=1;dashPattern=12;"},
      {"2,-1.5", -2, "dashed=1;fixDash=1;dashPattern=-4 3;"},
      {"0.33333", 1, "dashed=1;fixDash=1;dashPattern=0.3333;"},
      {"2,x", 2, "dashed=1;fixDash=1;dashPattern=4 x;"},
      {"2, x ,3", 2, "dashed=1;fixDash=1;dashPattern=4  x  6;"},  // kept untrimmed
      {"   ", 1, "dashed=1;fixDash=1;dashPattern=   ;"},
      {"2,,3", 1, "dashed=1;fixDash=1;dashPattern=2  3;"},
      {",", 1, "dashed=1;fixDash=1;dashPattern= ;"},
      {"\xC2\xA0"
       "2\xE3\x80\x80,\t1e1\n",
       2, "dashed=1;fixDash=1;dashPattern=4 20;"},
      {"2 3", 1, "dashed=1;fixDash=1;dashPattern=2 3;"},  // one piece, no number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DashStyleMapping(c.value, c.width), c.style) << '"' << c.value << "\" " << c.width;
  }
}

}  // namespace
}  // namespace wendlow
