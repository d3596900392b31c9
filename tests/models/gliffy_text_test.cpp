/*
 * Pins down how a text label becomes output: postDeserialize reads its alignment and rewrites its
 * markup, GetStyle composes a style string, and TextHTML wraps the markup in a sized block. The
 * tables compare exact strings, so spacing and the order of pieces count. postDeserialize and
 * GetStyle both change the label they are called on, so the tests also check its members after the
 * call.
 */
#include "wendlow/models/gliffy_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "wendlow/models/gliffy_object.h"

namespace wendlow {
namespace {

struct LabelCase {
  const char* name;
  std::string html;
  const char* halign;
  std::string rewritten;
};

// The cases depend on the order of the rewrites: align-only styles become attributes, then span
// styles gain a line height, then paragraph tags become div tags. A span whose whole style is
// text-align: left; therefore gets no line height. A span value ending in an opening p gains a
// space from the added declaration, and the paragraph step then takes it for a tag.
TEST(GliffyTextPostDeserialize, AlignmentAndRewrites) {
  // Halign comes from the first line with a complete declaration, and on that line from the last
  // one. It accepts one plain space or none before the word, while the attribute rewrite also
  // accepts a tab or line feed, so a tab gives an align attribute but an empty Halign. The line
  // height added to a span is 0 when another span opening follows directly, else normal.
  const LabelCase cases[] = {
      {"align-only style becomes attribute", R"(<p style="text-align:center;">Hi</p>)", "center",
       R"(<div align="center">Hi</div>)"},
      {"fuller style stays", R"(<p style="text-align: right; color: red;">x</p>)", "right",
       R"(<div style="text-align: right; color: red;">x</div>)"},
      {"first line with a declaration wins",
       "<p style=\"text-align: left;\">a</p>\n<p style=\"text-align: right;\">b</p>", "left",
       "<div align=\"left\">a</div>\n<div align=\"right\">b</div>"},
      {"earlier lines without one are passed", "plain\n<p style=\"text-align: right;\">b</p>",
       "right", "plain\n<div align=\"right\">b</div>"},
      {"last declaration on the line", "text-align: left; and text-align: center; here", "center",
       "text-align: left; and text-align: center; here"},
      {"later broken declarations are passed over",
       "a text-align: left;text-align:center; text-align: bogus; text-align:x\nz", "center",
       "a text-align: left;text-align:center; text-align: bogus; text-align:x\nz"},
      {"declaration at the very end", "x text-align:left;", "left", "x text-align:left;"},
      {"tab before the word", "<p style=\"text-align:\tright;\">", "", "<div align=\"right\">"},
      {"two spaces are no declaration", "text-align:  center;", "", "text-align:  center;"},
      {"line feed counts as space for the attribute only", "<p style=\"text-align:\ncenter;\">", "",
       "<div align=\"center\">"},
      {"case-sensitive", R"(<p style="TEXT-ALIGN: left;">)", "",
       R"(<div style="TEXT-ALIGN: left;">)"},
      {"alignment attribute is taken before spans are seen",
       R"(<span style="text-align: left;">a</span>)", "left", R"(<span align="left">a</span>)"},

      {"span gets normal line height", R"(<span style="font-size: 12px;">a</span>)", "",
       R"(<span style="font-size: 12px; line-height: normal;">a</span>)"},
      {"span followed by a span gets zero",
       R"(<span style="color: red;"><span style="font-size: 10px;">a</span></span>)", "",
       R"(<span style="color: red; line-height: 0;"><span style="font-size: 10px; line-height: normal;">a</span></span>)"},
      {"look-ahead ignores case", R"(<span style="a;"><SPAN style="b;">)", "",
       R"(<span style="a; line-height: 0;"><SPAN style="b;">)"},
      {"each span matched separately", R"(<span style="a;">x</span> <span style="b;">y</span>)", "",
       R"(<span style="a; line-height: normal;">x</span> <span style="b; line-height: normal;">y</span>)"},
      {"pixel line height stays", R"(<span style="line-height: 14px;">a</span>)", "",
       R"(<span style="line-height: 14px;">a</span>)"},
      {"line height without space", R"(<span style="line-height:14px;">a</span>)", "",
       R"(<span style="line-height:14px; line-height: normal;">a</span>)"},
      {"line height without px", R"(<span style="line-height: 1.5;">a</span>)", "",
       R"(<span style="line-height: 1.5; line-height: normal;">a</span>)"},
      {"empty style stays", R"(<span style="">a</span>)", "", R"(<span style="">a</span>)"},
      {"style not first stays", R"(<span class="x" style="color: red;">a</span>)", "",
       R"(<span class="x" style="color: red;">a</span>)"},
      {"later attributes are part of the value", R"(<span style="color: red;" class="x">a</span>)",
       "", R"(<span style="color: red;" class="x line-height: normal;">a</span>)"},
      {"tag left open on its line", "<span style=\"a;\n\">b</span>", "",
       "<span style=\"a;\n\">b</span>"},
      {"upper-case tags untouched", R"(<P><SPAN style="a;">x</SPAN></P>)", "",
       R"(<P><SPAN style="a;">x</SPAN></P>)"},
      {"non-ASCII and stray bytes in the value",
       "<span style=\"font-family: \xE5\xBE\xAE\xE8\xBD\xAF;\xFF\">a</span>", "",
       "<span style=\"font-family: \xE5\xBE\xAE\xE8\xBD\xAF;\xFF line-height: normal;\">a</span>"},

      {"value ending in <p meets the declaration's space", R"(<span style="x<p">a</span>)", "",
       R"(<span style="x<div line-height: normal;">a</span>)"},
      {"value ending in </p stays", R"(<span style="x</p"><span style="y">)", "",
       R"(<span style="x</p line-height: 0;"><span style="y line-height: normal;">)"},
      {"paragraph forms", R"(<p>a</p><p class="x">b</p><pre>c</pre><param><p/>)", "",
       R"(<div>a</div><div class="x">b</div><pre>c</pre><param><p/>)"},
      {"nothing but paragraph tags, the most the text grows", "<p><p ></p><p></p></p>", "",
       "<div><div ></div><div></div></div>"},
      {"alignment styles side by side",
       R"(<p style="text-align:left;"><p style="text-align: right;">)", "right",
       R"(<div align="left"><div align="right">)"},
      {"empty", "", "", ""},
  };
  for (const LabelCase& c : cases) {
    GliffyText text;
    text.HTML = c.html;
    // No case expects this value, so an empty expected halign proves that postDeserialize clears
    // the member when it finds no declaration.
    text.Halign = "stale";
    text.postDeserialize();
    EXPECT_EQ(text.Halign, c.halign) << c.name;
    EXPECT_EQ(text.HTML, c.rewritten) << c.name;
  }
}

// Appends whole units until the text has at least the asked number of bytes: 3-byte units for 7
// bytes give 9. The reserve covers that excess. The unit must not be empty unless bytes is 0, or
// the loop would not end.
std::string repeat(std::string_view unit, size_t bytes) {
  std::string out;
  out.reserve(bytes + unit.size());
  while (out.size() < bytes) out += unit;
  return out;
}

// A 1 MiB label: the rewrite must not recurse per match or per byte.
TEST(GliffyTextPostDeserialize, MebibyteLabels) {
  constexpr size_t kSize = size_t{1} << 20;
  {
    const std::string_view unit =
        R"(<p style="text-align: center;"><span style="font-size: 12px;">abc</span></p>)";
    const std::string_view rewritten =
        R"(<div align="center"><span style="font-size: 12px; line-height: normal;">abc</span></div>)";
    GliffyText text;
    text.HTML = repeat(unit, kSize);
    // Exact, because repeat adds whole units: 13798 copies of 76 bytes. It must be counted before
    // the call, which changes the length.
    const size_t units = text.HTML.size() / unit.size();
    text.postDeserialize();
    EXPECT_EQ(text.Halign, "center");
    // Asking for an exact multiple of the rewritten length yields the same number of units.
    // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts.
    EXPECT_TRUE(text.HTML == repeat(rewritten, units * rewritten.size()));
  }
  {
    // One long line whose only declaration is at its very end.
    GliffyText text;
    text.HTML = std::string(kSize, 'a') + "text-align: right;";
    text.postDeserialize();
    EXPECT_EQ(text.Halign, "right");
    // The added 18 is the length of the declaration, which stays because it stands outside a style
    // attribute.
    EXPECT_EQ(text.HTML.size(), kSize + 18);
  }
  {
    // Span openings that never close: no match, text unchanged.
    GliffyText text;
    // This is a single line with about 75 thousand openings, so a scan that ran from each of them
    // to the end would take quadratic time.
    text.HTML = repeat(R"(<span style="x)", kSize);
    const std::string before = text.HTML.str();
    text.postDeserialize();
    EXPECT_TRUE(text.HTML == before);
  }
}

struct StyleCase {
  const char* name;
  GliffyText text;
  double x, y;
  std::string style;
  int64_t left, right;  // paddings afterwards
};

// One padding goes to all four sides; cases that need uneven sides set them afterwards. A position
// of none lets the alignment beside it be written out, while an empty position leaves that
// alignment out.
GliffyText label(const char* vpos, const char* valign, const char* hpos, const char* halign,
                 int64_t padding, const char* overflow) {
  GliffyText t;
  t.VPosition = vpos;
  t.Valign = valign;
  t.HPosition = hpos;
  t.Halign = halign;
  t.PaddingLeft = t.PaddingRight = t.PaddingTop = t.PaddingBottom = padding;
  t.Overflow = overflow;
  return t;
}

TEST(GliffyTextGetStyle, Pieces) {
  // Middle alignment, in any letter case, leaves out the top and bottom spacing. The flag brings
  // both back, here 10 - 7 = 3 and 10.
  GliffyText forced = label("none", "Middle", "none", "center", 10, "");
  forced.forceTopPaddingShift = true;
  GliffyText uneven = label("", "top", "", "", 0, "");
  uneven.PaddingLeft = 1;
  uneven.PaddingRight = -5;
  uneven.PaddingBottom = -3;
  // Taking 2 off the smallest int64_t must floor at 0 and not wrap to a large positive number; the
  // top spacing stays at -2^63 although 7 is taken off.
  GliffyText extreme = label("", "top", "", "", std::numeric_limits<int64_t>::min(), "");

  // Side paddings lose 2 but stop at 0, and x is added to the left one unless the horizontal
  // position is none and the alignment is right. Top spacing is the padding less 7 plus y, and
  // bottom is the padding itself. Padding 4 with x 5.25 and y 1.5 gives left 2 + 5.25 = 7.25,
  // right 2, top 4 - 7 + 1.5 = -1.5 and bottom 4.
  StyleCase cases[] = {
      {"centred wrapping label", label("none", "middle", "none", "center", 2, "none"), 0, 0,
       "verticalAlign=middle;align=center;spacingLeft=0;spacingRight=0;whiteSpace=wrap;", 0, 0},
      {"top label gets vertical spacing", label("none", "top", "none", "center", 10, "none"), 0, 0,
       "verticalAlign=top;align=center;spacingLeft=8;spacingRight=8;spacingTop=3;spacingBottom=10;"
       "whiteSpace=wrap;",
       8, 8},
      {"offsets add to left and top", label("none", "bottom", "none", "left", 4, ""), 5.25, 1.5,
       "verticalAlign=bottom;align=left;spacingLeft=7.25;spacingRight=2;spacingTop=-1.5;"
       "spacingBottom=4;",
       2, 2},
      {"right alignment in any case drops x", label("none", "MIDDLE", "none", "Right", 6, ""), 40,
       3, "verticalAlign=MIDDLE;align=Right;spacingLeft=4;spacingRight=4;", 4, 4},
      {"empty valign and halign", label("none", "", "none", "", 0, "None"), 0, 0,
       "verticalAlign=;align=center;spacingLeft=0;spacingRight=0;spacingTop=-7;spacingBottom=0;", 0,
       0},
      {"above and left", label("above", "middle", "left", "center", 2, ""), 1, 0,
       "verticalLabelPosition=top;verticalAlign=bottom;labelPosition=left;align=right;"
       "spacingLeft=1;spacingRight=0;",
       0, 0},
      {"below and right", label("below", "middle", "right", "center", 2, ""), 0, 0,
       "verticalLabelPosition=bottom;verticalAlign=top;labelPosition=right;align=left;"
       "spacingLeft=0;spacingRight=0;",
       0, 0},
      {"other positions add nothing", label("None", "middle", "center", "right", 2, ""), 3, 0,
       "spacingLeft=3;spacingRight=0;", 0, 0},
      {"forced top spacing", forced, 0, 0,
       "verticalAlign=Middle;align=center;spacingLeft=8;spacingRight=8;spacingTop=3;"
       "spacingBottom=10;",
       8, 8},
      {"paddings floor at zero", uneven, 0, 0.25,
       "spacingLeft=0;spacingRight=0;spacingTop=-6.75;spacingBottom=-3;", 0, 0},
      {"most negative paddings", extreme, 0, 0,
       "spacingLeft=0;spacingRight=0;spacingTop=-9223372036854775808;"
       "spacingBottom=-9223372036854775808;",
       0, 0},
  };
  for (StyleCase& c : cases) {
    EXPECT_EQ(c.text.GetStyle(c.x, c.y), c.style) << c.name;
    EXPECT_EQ(c.text.PaddingLeft, c.left) << c.name;
    EXPECT_EQ(c.text.PaddingRight, c.right) << c.name;
  }
}

// GetStyle stores the lowered side paddings back into the label, so 7 becomes 5 and then 3, and a
// second call gives a different string. Top and bottom paddings are read without being changed.
TEST(GliffyTextGetStyle, EachCallLowersPaddingsAgain) {
  GliffyText text = label("", "middle", "", "", 7, "");
  EXPECT_EQ(text.GetStyle(0, 0), "spacingLeft=5;spacingRight=5;");
  EXPECT_EQ(text.GetStyle(0, 0), "spacingLeft=3;spacingRight=3;");
  EXPECT_EQ(text.PaddingTop, 7);
  EXPECT_EQ(text.PaddingBottom, 7);
}

TEST(GliffyObjectTextHTML, WrapsInSizedBlock) {
  struct Case {
    double width;
    const char* overflow;
    const char* html;
  };
  // The block is 3 narrower than the object when Overflow is none, and 6 wider when it is visible
  // or empty: 100 gives 97 or 106. Nothing floors the result, so a width of 1 gives -2px.
  const Case cases[] = {
      {100, "none", "<div style='width: 97px;height:auto;word-break: break-word;'>Hi</div>"},
      {100, "visible", "<div style='width: 106px;height:auto;word-break: break-word;'>Hi</div>"},
      {100, "", "<div style='width: 106px;height:auto;word-break: break-word;'>Hi</div>"},
      {10.123456, "none",
       "<div style='width: 7.1235px;height:auto;word-break: break-word;'>Hi</div>"},
      {1, "none", "<div style='width: -2px;height:auto;word-break: break-word;'>Hi</div>"},
  };
  for (const Case& c : cases) {
    GliffyObject object;
    object.Width = c.width;
    object.graphic = std::make_unique<Graphic>();
    object.graphic->Put(std::make_unique<GliffyText>());
    object.graphic->Text()->HTML = "Hi";
    object.graphic->Text()->Overflow = c.overflow;
    EXPECT_EQ(object.TextHTML(), c.html) << c.width << " " << c.overflow;
  }

  // An object without a graphic and one whose graphic holds a shape both give an empty string, not
  // an empty block.
  GliffyObject bare;
  bare.Width = 100;
  EXPECT_EQ(bare.TextHTML(), "");
  bare.graphic = std::make_unique<Graphic>();
  bare.graphic->Put(std::make_unique<GliffyShape>());
  EXPECT_EQ(bare.TextHTML(), "");
}

}  // namespace
}  // namespace wendlow
