#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wendlow {

// The kind of JSON value a token starts, told by its first byte; None for a
// byte that starts no value (a structural character or stray text).
enum class JsonKind : uint8_t { None, Object, Array, String, Number, Boolean, Null };

// A reading position in the tokens of a padded JSON text: the offsets at
// which each structural character ({ } [ ] : ,) and each scalar starts, in
// text order, as an indexing pass over the whole text found them. Reading
// moves forward one token at a time; nothing here checks the grammar, which
// is the reader's to follow. The bytes up to a token's next one are its
// span: a scalar and the white space after it.
class JsonTokens {
 public:
  JsonTokens(const char* text, size_t size, const uint32_t* first, const uint32_t* end)
      : text_(text), size_(size), next_(first), end_(end) {}

  bool done() const { return next_ == end_; }
  // The first byte of the next token; the token must exist.
  char byte() const { return text_[*next_]; }
  const char* at() const { return text_ + *next_; }
  // The offset of the next token, or the text's end after the last one.
  size_t offset() const { return done() ? size_ : *next_; }
  // The offset of the token after the next one, or the text's end.
  size_t offsetAfter() const { return next_ + 1 < end_ ? next_[1] : size_; }
  size_t span() const { return offsetAfter() - *next_; }

  JsonKind kind() const {
    return done() ? JsonKind::None : kKindOfFirstByte[static_cast<unsigned char>(byte())];
  }

  void step() { ++next_; }
  // Steps over the next token when it is `c`.
  bool take(char c) {
    if (done() || byte() != c) return false;
    ++next_;
    return true;
  }

  // The next token, a scalar, without the white space after it, stepped over.
  std::string_view scalar() {
    const char* begin = at();
    size_t size = span();
    while (size > 0 && isSpace(begin[size - 1])) --size;
    ++next_;
    return {begin, size};
  }

  // Steps over the next token when it is the literal `word` (true, false
  // or null) and nothing else.
  template <size_t N>
  bool takeLiteral(const char (&word)[N]) {
    constexpr size_t size = N - 1;
    if (done()) return false;
    const size_t span = this->span();
    const char* p = at();
    if (span < size || std::memcmp(p, word, size) != 0 || (span > size && !isSpace(p[size])))
      return false;
    ++next_;
    return true;
  }

  // Steps over a whole object or array, from its opening token to its
  // closing one, by its brackets alone; false when the text ends first.
  bool skipContainer() {
    size_t depth = 0;
    do {
      if (done()) return false;
      const char c = byte();
      ++next_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        --depth;
      }
    } while (depth != 0);
    return true;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  static constexpr std::array<JsonKind, 256> kKindOfFirstByte = [] {
    std::array<JsonKind, 256> kinds{};
    kinds['{'] = JsonKind::Object;
    kinds['['] = JsonKind::Array;
    kinds['"'] = JsonKind::String;
    kinds['n'] = JsonKind::Null;
    kinds['t'] = kinds['f'] = JsonKind::Boolean;
    kinds['-'] = JsonKind::Number;
    for (int c = '0'; c <= '9'; ++c) kinds[c] = JsonKind::Number;
    return kinds;
  }();

  const char* text_;
  size_t size_;
  const uint32_t* next_;
  const uint32_t* end_;
};

}  // namespace wendlow
