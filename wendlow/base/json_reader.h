#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "wendlow/base/error.h"

namespace wendlow {

// The line and column of a byte offset of `text` (see TextPosition); an
// offset past the end is placed at the end.
TextPosition locate(std::string_view text, size_t offset);

// "line 3, column 7, offset 42".
std::string describe(const TextPosition& position);

// What the escape "\\e" stands for when e is one of the single-letter escapes
// (" \\ / b f n r t), else 0 ("u" and invalid escapes).
inline char jsonSimpleEscape(unsigned char e) {
  switch (e) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// A pull reader over one JSON text (RFC 8259), validating as it goes and
// building no tree. Strings are unescaped with invalid UTF-8 bytes and
// escaped lone surrogates read as U+FFFD. Arrays and objects may nest at most
// `maxDepth` deep. Errors carry the place of the fault, as a field and at the
// end of the message: "(line 1, column 7, offset 6)".
class JsonReader {
 public:
  enum class Kind { Object, Array, String, Number, True, False, Null };

  explicit JsonReader(std::string_view text, int maxDepth = 10000);

  // The kind of the next value, after white space; fails at the end of the
  // text or on a byte that starts no value.
  Result<Kind> peekKind();

  // Consumes '{'. Then nextMember() returns true with the unescaped key (the
  // ':' consumed) while members follow, false after consuming '}'.
  Result<void> beginObject();
  Result<bool> nextMember(std::string& key);

  // Consumes '['. Then nextElement() returns true while elements follow,
  // false after consuming ']'.
  Result<void> beginArray();
  Result<bool> nextElement();

  // Scalars; each fails when the next value is of another kind.
  Result<void> readString(std::string& out);
  Result<std::string_view> readNumberText();  // the token exactly as written
  Result<bool> readBool();
  Result<void> readNull();

  // Reads and validates one value of any kind, without recursion, and returns
  // its text exactly as written.
  Result<std::string_view> skipValue();

  // Succeeds when only white space remains.
  Result<void> expectEnd();

  // Byte offset of the next unread byte.
  size_t offset() const { return pos_; }

  // The line and column of a byte offset of the text.
  TextPosition positionOf(size_t offset) const { return locate(text_, offset); }

  // An error about the text at `offset`: the message with its place added.
  Error faultAt(std::string message, size_t offset) const;

 private:
  void skipSpace();
  bool atEnd() const { return pos_ >= text_.size(); }
  unsigned char cur() const { return static_cast<unsigned char>(text_[pos_]); }
  Error errorAt(std::string_view context) const;  // the byte at pos_, or the end
  Result<void> enter();
  template <bool kDecode>
  Result<void> scanString(std::string* out);
  Result<void> scanNumber();
  Result<void> scanLiteral(std::string_view word);

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  int maxDepth_;
  // Open containers of skipValue, one byte each ('{' or '[').
  std::string stack_;
  // True after a value inside the innermost container: a ',' or the closing
  // bracket comes next.
  bool expectComma_ = false;
};

}  // namespace wendlow
