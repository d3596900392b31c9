// The label scanners against the RE2 patterns they stand for, on many
// generated texts built from the pieces that make the patterns match, fail
// and overlap.

#include "wendlow/models/label_scanners.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow {
namespace {

// The reference forms: Latin-1, so that `.` takes any byte but a line feed.
RE2::Options latin1() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}
// The lazy group ends the match at the first quote and bracket after the opening; a greedy one
// would run on to the last pair on the line.
const RE2 kSpan(R"re(<span style="(.*?)">)re", latin1());
// The greedy prefix makes the group take the last declaration on a line, while the leftmost match
// settles on the first line that has one.
const RE2 kTextAlign(R"re(.*(text-align: ?(left|center|right);).*)re", latin1());
// In RE2 \s covers space, tab, line feed, form feed and carriage return but not vertical tab, so
// the pieces below include all of these.
const RE2 kAlignOnly(R"re(style="text-align:\s?(left|center|right);")re", latin1());
const RE2 kLineHeight(R"re(.*(line-height: .*px;).*)re", latin1());

std::string_view view(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

// Texts of up to 24 pieces, the same on every run.
std::vector<std::string> generatedTexts() {
  // Near misses such as centre, px without its semicolon and doubled spaces sit beside the real
  // parts, so that texts often almost match.
  static const char* const kPieces[] = {"<span style=\"",
                                        "\">",
                                        "\"",
                                        ">",
                                        "text-align:",
                                        "text-align: ",
                                        " ",
                                        "  ",
                                        "left",
                                        "center",
                                        "right",
                                        "centre",
                                        ";",
                                        ";\"",
                                        "style=\"text-align:",
                                        "\t",
                                        "\n",
                                        "\f",
                                        "\r",
                                        "\v",
                                        "line-height: ",
                                        "line-height:",
                                        "px;",
                                        "px",
                                        "<p>",
                                        "</p>",
                                        "<p ",
                                        "x",
                                        "\xC3\xA9",
                                        "\xFF",
                                        "<span",
                                        "style=\""};
  // The standard fixes the output of mt19937 but not that of the distributions, so another
  // standard library may generate other texts.
  std::mt19937 random(20261221);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  std::vector<std::string> texts;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int k = length(random); k > 0; --k) text += kPieces[piece(random)];
    texts.push_back(std::move(text));
  }
  return texts;
}

// Built on first use and then shared by the tests, which get a reference and no copy.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = generatedTexts();
  return all;
}

TEST(LabelScanners, StyledSpanFindsWhatThePatternFinds) {
  for (const std::string& text : texts()) {
    SCOPED_TRACE(text);
    // Starting at every offset, the end of the text included, also covers searches that begin
    // inside a tag.
    for (size_t from = 0; from <= text.size(); ++from) {
      re2::StringPiece match;
      // Passing a start offset instead of a cut-off text keeps the match pointing into the full
      // text, so its position can be compared with the scanner's. One submatch means the whole
      // match, not the style value.
      const bool expected = kSpan.Match(text, from, text.size(), RE2::UNANCHORED, &match, 1);
      const auto found = findStyledSpan(text, from);
      ASSERT_EQ(found.has_value(), expected) << "from " << from;
      if (!expected) continue;
      EXPECT_EQ(found->begin, static_cast<size_t>(match.data() - text.data()));
      EXPECT_EQ(found->end - found->begin, match.size());
    }
  }
}

// The alignment word as the first match of the alignment pattern takes it,
// and the align-only styles as one global replacement of their pattern
// meets them, all from the one pass.
TEST(LabelScanners, AlignmentsAsThePatternsFindThem) {
  // Reused across texts on purpose: styles left over from the previous text would break the count
  // check at the end of the loop.
  std::vector<AlignOnlyStyle> styles;
  for (const std::string& text : texts()) {
    SCOPED_TRACE(text);
    re2::StringPiece groups[3];
    std::string_view expected;
    if (kTextAlign.Match(text, 0, text.size(), RE2::UNANCHORED, groups, 3))
      expected = view(groups[2]);
    EXPECT_EQ(scanAlignments(text, styles), expected);

    size_t seen = 0;
    // Replays a global replacement by resuming each search at the end of the previous match. The
    // pattern cannot match an empty text, so from moves forward and the loop ends.
    for (size_t from = 0; from <= text.size() &&
                          kAlignOnly.Match(text, from, text.size(), RE2::UNANCHORED, groups, 2);
         ++seen) {
      const size_t begin = static_cast<size_t>(groups[0].data() - text.data());
      from = begin + groups[0].size();
      // Guards the indexing below when the scanner found fewer styles than the pattern.
      ASSERT_LT(seen, styles.size());
      EXPECT_EQ(styles[seen].match.begin, begin);
      EXPECT_EQ(styles[seen].match.end, from);
      EXPECT_EQ(styles[seen].word, view(groups[1]));
    }
    // Catches styles that the scanner reports beyond those of the pattern.
    EXPECT_EQ(styles.size(), seen);
  }
}

TEST(LabelScanners, PixelLineHeightAsThePatternSees) {
  for (const std::string& text : texts()) {
    SCOPED_TRACE(text);
    EXPECT_EQ(hasPixelLineHeight(text), RE2::PartialMatch(text, kLineHeight));
  }
}

// A few hand-picked cases where the line feed decides.
TEST(LabelScanners, LineFeedsEndMatches) {
  EXPECT_FALSE(findStyledSpan("<span style=\"a\nb\">", 0).has_value());
  const auto span = findStyledSpan("<span style=\"a\n<span style=\"b\">", 0);
  ASSERT_TRUE(span.has_value());
  // The first opening is cut off by the line feed; its 14 bytes and the line feed put the second
  // one at 15.
  EXPECT_EQ(span->begin, 15u);
  std::vector<AlignOnlyStyle> styles;
  EXPECT_EQ(scanAlignments("text-align: left;\ntext-align: right;", styles), "left");
  // The first line has no declaration, the second has two and its last one wins, and the third is
  // not reached.
  EXPECT_EQ(scanAlignments("x\ntext-align:center; text-align: right;\ntext-align: left;", styles),
            "right");
  EXPECT_FALSE(hasPixelLineHeight("line-height: 1\npx;"));
  EXPECT_TRUE(hasPixelLineHeight("line-height: 1\nline-height: 2px;"));
}

}  // namespace
}  // namespace wendlow
