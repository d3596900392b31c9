#include "wendlow/models/label_scanners.h"

#include <cstring>

#include "wendlow/models/text_search.h"

namespace wendlow {

namespace {

constexpr size_t npos = std::string_view::npos;

// The alignment word at text[at...] followed by `terminator`, or empty.
std::string_view alignmentWordAt(std::string_view text, size_t at, std::string_view terminator) {
  for (std::string_view word : {"left", "center", "right"}) {
    if (text.substr(at, word.size()) == word &&
        text.substr(at + word.size(), terminator.size()) == terminator)
      return text.substr(at, word.size());
  }
  return {};
}

constexpr std::string_view kDeclaration = "text-align:";

// The word of a `text-align:` [one space] WORD `;` declaration at `at`, or empty.
std::string_view declarationWordAt(std::string_view html, size_t at) {
  size_t word = at + kDeclaration.size();
  if (word < html.size() && html[word] == ' ') {
    if (auto found = alignmentWordAt(html, word + 1, ";"); !found.empty()) return found;
  }
  return alignmentWordAt(html, word, ";");
}

// The position of the last line feed in text[from, to), or npos.
size_t lastNewlineIn(std::string_view text, size_t from, size_t to) {
  if (from >= to) return npos;
  const void* at = memrchr(text.data() + from, '\n', to - from);
  return at == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(at) - text.data());
}

bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<TextMatch> findStyledSpan(std::string_view text, size_t from) {
  static constexpr std::string_view kOpening = R"(<span style=")";
  static constexpr std::string_view kClosing = R"(">)";
  while (from < text.size()) {
    const size_t begin = findText(text, kOpening, from);
    if (begin == npos) return std::nullopt;
    const size_t value = begin + kOpening.size();
    const size_t close = findText(text, kClosing, value);
    if (close == npos) return std::nullopt;
    const size_t newline = lastNewlineIn(text, value, close);
    if (newline == npos) return TextMatch{begin, close + kClosing.size()};
    // Every opening before that line feed fails the same way.
    from = newline + 1;
  }
  return std::nullopt;
}

std::string_view scanAlignments(std::string_view html, std::vector<AlignOnlyStyle>& styles) {
  static constexpr std::string_view kAttribute = R"(style=")";
  static constexpr std::string_view kClosing = R"(;")";
  styles.clear();
  std::string_view word;  // the first line's alignment so far
  bool onLine = false;    // whether a declaration with a word was seen
  size_t lineEnd = npos;  // the end of that declaration's line
  size_t last = 0;        // the end of the last align-only style
  for (size_t at = findText(html, kDeclaration); at != npos;
       at = findText(html, kDeclaration, at + 1)) {
    if (!onLine || at < lineEnd) {
      if (auto found = declarationWordAt(html, at); !found.empty()) {
        if (!onLine) lineEnd = html.find('\n', at);
        onLine = true;
        word = found;
      }
    }
    // An align-only style is this declaration right after `style="`.
    if (at < last + kAttribute.size() ||
        html.substr(at - kAttribute.size(), kAttribute.size()) != kAttribute)
      continue;
    size_t wordAt = at + kDeclaration.size();
    if (wordAt < html.size() && isSpaceByte(html[wordAt])) ++wordAt;
    if (auto found = alignmentWordAt(html, wordAt, kClosing); !found.empty()) {
      last = wordAt + found.size() + kClosing.size();
      styles.push_back(AlignOnlyStyle{{at - kAttribute.size(), last}, found});
    }
  }
  return word;
}

bool hasPixelLineHeight(std::string_view style) {
  static constexpr std::string_view kName = "line-height: ";
  size_t at = findText(style, kName);
  while (at != npos) {
    const size_t unit = findText(style, "px;", at + kName.size());
    if (unit == npos) return false;
    const size_t newline = lastNewlineIn(style, at, unit);
    if (newline == npos) return true;
    at = findText(style, kName, newline + 1);
  }
  return false;
}

}  // namespace wendlow
