#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow::server {

// The fast paths for the one large JSON string of each request and of each
// reply: the document posted in "data" and the XML sent back. They work on
// 64 bytes at a time and give exactly what the byte-by-byte reader and
// writer give.

// Where the JSON string literal whose opening quote is at text[open] ends:
// the offset just past its closing quote. Nothing when it is not
// well-formed: a raw control byte, an unknown escape, a \u without four hex
// digits, or no closing quote. Bytes past ASCII are not looked at here: an
// invalid one decodes to U+FFFD.
std::optional<size_t> findStringEnd(std::string_view text, size_t open);

// Decodes the well-formed JSON string literal text[begin, end) (quotes
// included) over itself, from its start. Decoding only shrinks the text but
// for an invalid UTF-8 byte, whose U+FFFD takes three bytes: when that does
// not fit, the decoded part and the decoded rest go to `spill`. Returns the
// decoded text, in `text` or in `spill`.
std::string_view decodeStringInPlace(std::string& text, size_t begin, size_t end,
                                     std::string& spill);

// The length of the JSON string literal appendJsonString writes for `text`,
// quotes included.
size_t jsonStringLength(std::string_view text);

// Bytes past the literal that writeJsonString may scribble on.
inline constexpr size_t jsonStringSlack = 64;

// Writes that literal at `out`, which holds jsonStringLength(text) +
// jsonStringSlack bytes, and returns the end of the literal.
char* writeJsonString(char* out, std::string_view text);

// Appends that literal to `out` in one pass, for texts short enough that
// measuring them first costs more than spare room: `out` first takes room
// for oneStringPassRoom(text.size()) bytes more, and grows when they run
// short.
void appendEscapedString(std::string& out, std::string_view text);
size_t oneStringPassRoom(size_t textSize);

// The same literal for a long text (the XML of a large reply), measured and
// written in pieces on several threads. The bytes are writeJsonString's.
class JsonStringPieces {
 public:
  // Measures the literal.
  explicit JsonStringPieces(std::string_view text);

  // jsonStringLength(text).
  size_t length() const { return length_; }

  // Writes the literal at `out`, which holds length() + jsonStringSlack
  // bytes, and returns its end.
  char* write(char* out) const;
  // The same, telling `written` each time the literal's written start grows:
  // its first n bytes at `out` are final and no longer change. The pieces
  // are written from the first on, so the start grows as they are done.
  char* write(char* out, const std::function<void(size_t n)>& written) const;

 private:
  std::string_view piece(size_t k) const;
  // Runs `work` for each piece, on several threads when there are several.
  void forEachPiece(const std::function<void(size_t)>& work) const;

  std::string_view text_;
  std::vector<size_t> cuts_;     // where each piece starts in the text; its size last
  std::vector<size_t> offsets_;  // where each piece's escape starts in the literal
  size_t length_ = 0;
};

}  // namespace wendlow::server
