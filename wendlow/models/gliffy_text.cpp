#include "wendlow/models/gliffy_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wendlow/base/case_fold.h"
#include "wendlow/base/number_text.h"
#include "wendlow/models/label_scanners.h"

namespace wendlow {

namespace {

// Each align-only style attribute of `html` (`styles`, in order) becomes the
// align attribute draw.io reads, e.g. style="text-align: center;" ->
// align="center". The result is `html` itself when there are none, else
// `out`.
std::string_view convertTextAlign(std::string_view html, std::span<const AlignOnlyStyle> styles,
                                  std::string& out) {
  if (styles.empty()) return html;
  // Each replacement is shorter than what it replaces, so the text's own
  // size is room enough.
  out.resize_and_overwrite(html.size(), [&](char* room, size_t) {
    char* to = room;
    size_t last = 0;
    auto copy = [&](std::string_view part) {
      std::memcpy(to, part.data(), part.size());
      to += part.size();
    };
    for (const AlignOnlyStyle& style : styles) {
      copy(html.substr(last, style.match.begin - last));
      copy("align=\"");
      copy(style.word);
      copy("\"");
      last = style.match.end;
    }
    copy(html.substr(last));
    return static_cast<size_t>(to - room);
  });
  return out;
}

// The alignment words as literals, which records point to without a copy.
RecordText alignmentWord(std::string_view word) {
  if (word == "left") return "left";
  if (word == "center") return "center";
  if (word == "right") return "right";
  return RecordText(word);
}

bool startsWithSpanTag(std::string_view rest) {
  static constexpr std::string_view kTag = "<span";
  if (rest.size() < kTag.size()) return false;
  for (size_t i = 0; i < kTag.size(); ++i) {
    char c = rest[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != kTag[i]) return false;
  }
  return true;
}

// The first "<" at or after `pos` that is followed by "p" or "/", the only
// ones that may open a paragraph tag; npos when none. Sixteen places are
// tested at a time, as most "<" of a label open spans.
size_t nextParagraphCandidate(std::string_view piece, size_t pos) {
  const char* s = piece.data();
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('<');
  const __m128i p = _mm_set1_epi8('p');
  const __m128i slash = _mm_set1_epi8('/');
  for (; pos + 17 <= piece.size(); pos += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos + 1));
    const __m128i hits =
        _mm_and_si128(_mm_cmpeq_epi8(here, open),
                      _mm_or_si128(_mm_cmpeq_epi8(next, p), _mm_cmpeq_epi8(next, slash)));
    if (const int mask = _mm_movemask_epi8(hits))
      return pos + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; pos + 1 < piece.size(); ++pos)
    if (s[pos] == '<' && (s[pos + 1] == 'p' || s[pos + 1] == '/')) return pos;
  return std::string_view::npos;
}

// Appends `piece` with every "<p ", "<p>" and "</p>" written as a div tag.
// The three forms cannot overlap and no replacement forms a new one, so one
// pass gives the same text as three replace-all passes in a row. The bytes
// go straight into room made for the most the piece can grow to: each tag
// is three bytes or more and gains two.
void appendWithDivs(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  const size_t start = out.size();
  out.resize_and_overwrite(start + piece.size() + piece.size() / 3 * 2, [&](char* room, size_t) {
    const char* from = piece.data();
    char* to = room + start;
    size_t flushed = 0;
    size_t pos = 0;
    while ((pos = nextParagraphCandidate(piece, pos)) != std::string_view::npos) {
      const std::string_view rest = piece.substr(pos);
      size_t nameEnd = 0;  // offset after the "p" of the tag, 0 when no tag
      if (rest.starts_with("<p ") || rest.starts_with("<p>")) {
        nameEnd = 2;
      } else if (rest.starts_with("</p>")) {
        nameEnd = 3;
      }
      if (nameEnd == 0) {
        ++pos;
        continue;
      }
      const size_t kept = pos + nameEnd - 1 - flushed;  // up to and with "<" or "</"
      std::memcpy(to, from + flushed, kept);
      to += kept;
      std::memcpy(to, "div", 3);
      to += 3;
      pos += nameEnd;
      flushed = pos;
    }
    std::memcpy(to, from + flushed, piece.size() - flushed);
    to += piece.size() - flushed;
    return static_cast<size_t>(to - room);
  });
}

}  // namespace

void GliffyText::postDeserialize() {
  // The rewrites work in rooms kept by the thread; only the result is copied
  // into the record.
  thread_local std::vector<AlignOnlyStyle> styles;
  thread_local std::string aligned;
  thread_local std::string out;
  Halign = alignmentWord(scanAlignments(HTML, styles));
  out.clear();
  const std::string_view text = convertTextAlign(HTML, styles, aligned);

  // replaceParagraphWithDiv: styled spans without a pixel line height get an
  // explicit one, then paragraphs become divs. The declarations go just
  // before a double quote, so no tag of the HTML is split by one and both
  // rewrites share this one pass; only a "<p" right before a declaration
  // needs care (below).
  // Room for the paragraph rewrite's most (two bytes per three) and a few
  // declarations.
  out.reserve(text.size() + text.size() / 3 * 2 + 64);
  // The match is `<span style="`, the style value and `">`.
  static constexpr size_t kHead = std::string_view(R"(<span style=")").size();
  static constexpr size_t kTail = std::string_view(R"(">)").size();
  size_t last = 0;  // end of the previous span match
  size_t cut = 0;   // what is copied to `out` so far
  while (auto span = findStyledSpan(text, last)) {
    const size_t matchEnd = span->end;
    const std::string_view style =
        text.substr(span->begin + kHead, span->end - span->begin - kHead - kTail);
    if (!style.empty() && !hasPixelLineHeight(style)) {
      const size_t styleEnd = matchEnd - kTail;
      appendWithDivs(out, text.substr(cut, styleEnd - cut));
      // A value ending in "<p" meets the declaration's leading space, which
      // makes a "<p " that the paragraph rewrite turns into "<div ".
      if (out.ends_with("<p")) {
        out.pop_back();
        out += "div";
      }
      out +=
          startsWithSpanTag(text.substr(matchEnd)) ? " line-height: 0;" : " line-height: normal;";
      cut = styleEnd;
    }
    last = matchEnd;
  }
  appendWithDivs(out, text.substr(cut));
  HTML.assign(out);
  // A rare huge label leaves no room that size behind in the thread.
  constexpr size_t kKeptRoom = size_t{64} << 10;
  if (out.capacity() > kKeptRoom) std::string().swap(out);
  if (aligned.capacity() > kKeptRoom) std::string().swap(aligned);
  if (styles.capacity() > kKeptRoom / sizeof(AlignOnlyStyle))
    std::vector<AlignOnlyStyle>().swap(styles);
}

std::string GliffyText::GetStyle(double x, double y) {
  std::string style;
  style.reserve(192);
  AppendStyle(style, x, y);
  return style;
}

void GliffyText::AppendStyle(std::string& style, double x, double y) {
  // Compared as views: the sizes are compared first and the bytes inline.
  const std::string_view vPosition = VPosition;
  const std::string_view hPosition = HPosition;

  if (vPosition == "none") {
    style += "verticalAlign=";
    style += Valign;
    style += ';';
  } else if (vPosition == "above") {
    style += "verticalLabelPosition=top;verticalAlign=bottom;";
  } else if (vPosition == "below") {
    style += "verticalLabelPosition=bottom;verticalAlign=top;";
  }

  if (hPosition == "left") {
    style += "labelPosition=left;align=right;";
  } else if (hPosition == "none") {
    if (Halign.empty()) {
      style += "align=center;";
    } else {
      style += "align=";
      style += Halign;
      style += ';';
      // A right-aligned label hugs the right edge; its offset must not push it.
      if (equalFold(Halign, "right")) x = 0;
    }
  } else if (hPosition == "right") {
    style += "labelPosition=right;align=left;";
  }

  // Every call lowers the stored paddings again; comparing before
  // subtracting keeps the most negative paddings from overflowing.
  PaddingLeft = PaddingLeft < 2 ? 0 : PaddingLeft - 2;
  PaddingRight = PaddingRight < 2 ? 0 : PaddingRight - 2;

  style += "spacingLeft=";
  appendFloatToString(style, x + static_cast<double>(PaddingLeft));
  style += ";spacingRight=";
  appendIntToString(style, PaddingRight);
  style += ';';

  if (forceTopPaddingShift || !equalFold(Valign, "middle")) {
    int64_t shifted = 0;
    const double top = __builtin_sub_overflow(PaddingTop, int64_t{7}, &shifted)
                           ? static_cast<double>(PaddingTop) - 7
                           : static_cast<double>(shifted);
    style += "spacingTop=";
    appendFloatToString(style, top + y);
    style += ";spacingBottom=";
    appendIntToString(style, PaddingBottom);
    style += ';';
  }

  if (std::string_view(Overflow) == "none") style += "whiteSpace=wrap;";
}

}  // namespace wendlow
