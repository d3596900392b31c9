#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace wendlow {

// The fixed-text searches of the label rewrite, made with plain scans. Each
// reads bytes: a line feed ends a line, every other byte is text, and the
// literals are ASCII, so UTF-8 and stray bytes alike pass through them.

// Where a match lies in the searched text: [begin, end).
struct TextMatch {
  size_t begin = 0;
  size_t end = 0;
};

// The first `<span style="VALUE">` starting at or after `from` whose VALUE
// (possibly empty) holds no line feed, with VALUE the shortest such run:
// the match ends at the first `">` after the opening.
std::optional<TextMatch> findStyledSpan(std::string_view text, size_t from);

// The first `style="text-align:` [one white-space byte] WORD `;"` at or
// after a place (white space: space, tab, LF, FF or CR; WORD: left, center
// or right), with the word's place inside it.
struct AlignOnlyStyle {
  TextMatch match;
  std::string_view word;
};

// Both questions of the alignment declarations of `html`, answered in one
// pass over its `text-align:` declarations:
// - returned: the alignment word (left, center or right) of the last
//   `text-align:` [one space] WORD `;` declaration on the first line that
//   holds one; empty when no line does;
// - `styles` (emptied first): each align-only style attribute, the first
//   from the start and every next one from the end of the one before.
std::string_view scanAlignments(std::string_view html, std::vector<AlignOnlyStyle>& styles);

// Whether some line of `style` holds `line-height: ` followed later on the
// same line by `px;`.
bool hasPixelLineHeight(std::string_view style);

}  // namespace wendlow
