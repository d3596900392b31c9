/*
 * Turns JSON text into a sequence of pull calls, checking the grammar as the caller walks through
 * it. pos_ is the single cursor, and the scan functions start at it once a caller has checked the
 * first byte. Between calls, expectComma_ records whether a value has just ended, so a finished
 * value or closed container sets it and nextMember() and nextElement() read it. A caller therefore
 * has to consume the value after each true from those two before asking again. On a fault pos_ is
 * moved to the offending byte first, because errorAt() builds its message from there.
 */
#include "wendlow/base/json_reader.h"

#include <array>
#include <cstdint>

#include "wendlow/base/utf8.h"

namespace wendlow {

namespace {

// Bytes a string copies as they are: printable ASCII except '"' and '\'.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> t{};
  // Bytes from 0x80 up stay false, so scanString() stops at them and looks at them as UTF-8. DEL
  // (0x7F) counts as plain, since JSON bars only control bytes below 0x20.
  for (int c = 0x20; c < 0x80; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The four hex digits at p (with `avail` bytes readable), or -1.
int32_t hex4(const unsigned char* p, size_t avail) {
  // This check comes before any read of p, so an escape cut off by the end of the text never reads
  // past it.
  if (avail < 4) return -1;
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hexDigitValue(p[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void appendUtf8(std::string& out, uint32_t cp) {
  char buf[4];
  // Both arguments are evaluated before append() runs, so buf is already filled when it is copied.
  out.append(buf, encodeUtf8(buf, cp));
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A byte as an error message shows it: 'x', '\'' or '\x01'.
std::string quoteByte(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string{'\'', static_cast<char>(c), '\''};
  switch (c) {
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  // The high four bits pick the first digit and the low four the second: 0xE9 gives 14 and 9,
  // shown as '\xe9'. Bytes above ASCII come here too, which keeps a lone piece of a UTF-8 sequence
  // out of the message.
  return std::string{'\'', '\\', 'x', kHex[c >> 4], kHex[c & 15], '\''};
}

}  // namespace

TextPosition locate(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  TextPosition at{1, 1, offset};
  size_t i = 0;
  while (i < offset) {
    const unsigned char c = p[i];
    if (c == '\n' || c == '\r') {
      // CR LF is one line break.
      i += c == '\r' && i + 1 < offset && p[i + 1] == '\n' ? 2 : 1;
      ++at.line;
      at.column = 1;
      continue;
    }
    // A length of 0 means that no well-formed sequence starts here; the byte then counts as one
    // column, and the loop still moves on.
    const size_t len = c < 0x80 ? 1 : utf8SequenceLength(text, i);
    i += len == 0 ? 1 : len;
    ++at.column;
  }
  return at;
}

std::string describe(const TextPosition& position) {
  return "line " + std::to_string(position.line) + ", column " + std::to_string(position.column) +
         ", offset " + std::to_string(position.offset);
}

JsonReader::JsonReader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

void JsonReader::skipSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

// The context is used only when there is a byte to show. At the end of the text it is dropped, so
// places that already know they are at the end pass an empty one.
Error JsonReader::errorAt(std::string_view context) const {
  std::string message;
  if (atEnd()) {
    message = "unexpected end of JSON input";
  } else {
    message = "invalid character ";
    message += quoteByte(cur());
    message += ' ';
    message += context;
  }
  return faultAt(std::move(message), pos_);
}

Error JsonReader::faultAt(std::string message, size_t offset) const {
  Error error{std::move(message), ErrorKind::Decoding, positionOf(offset)};
  error.message += " (" + describe(*error.position) + ")";
  return error;
}

Result<void> JsonReader::enter() {
  // Tested before the bracket is consumed, so the error points at the bracket that goes too deep.
  // With a limit of 2, "[[[" fails at offset 2 and depth_ stays 2.
  if (depth_ >= maxDepth_) return std::unexpected(faultAt("exceeded max depth", pos_));
  ++depth_;
  return {};
}

// Moves past white space only and judges by one byte: "tru" is reported as True here and fails
// later in readBool().
Result<JsonReader::Kind> JsonReader::peekKind() {
  skipSpace();
  if (atEnd()) return std::unexpected(errorAt(""));
  switch (cur()) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't': return Kind::True;
    case 'f': return Kind::False;
    case 'n': return Kind::Null;
    case '-': return Kind::Number;
    default:
      if (isDigit(cur())) return Kind::Number;
      return std::unexpected(errorAt("looking for beginning of value"));
  }
}

Result<void> JsonReader::beginObject() {
  skipSpace();
  if (atEnd() || cur() != '{') return std::unexpected(errorAt("looking for beginning of object"));
  if (auto r = enter(); !r) return r;
  ++pos_;
  expectComma_ = false;
  return {};
}

Result<bool> JsonReader::nextMember(std::string& key) {
  skipSpace();
  if (atEnd()) return std::unexpected(errorAt(""));
  if (expectComma_) {
    if (cur() == '}') {
      ++pos_;
      // expectComma_ is already true here and stays so, because the object just closed is itself a
      // finished value of whatever encloses it.
      --depth_;
      return false;
    }
    if (cur() != ',') return std::unexpected(errorAt("after object key:value pair"));
    ++pos_;
    skipSpace();
    // After a comma only a key may follow, so {"a":1,} is refused at the '}'.
    if (atEnd() || cur() != '"')
      return std::unexpected(errorAt("looking for beginning of object key string"));
  } else if (cur() == '}') {
    ++pos_;
    --depth_;
    expectComma_ = true;
    return false;
  } else if (cur() != '"') {
    return std::unexpected(errorAt("looking for beginning of object key string"));
  }
  // scanString() appends, so a key left from the previous member would otherwise remain in front
  // of this one.
  key.clear();
  if (auto r = scanString<true>(&key); !r) return std::unexpected(r.error());
  skipSpace();
  if (atEnd() || cur() != ':') return std::unexpected(errorAt("after object key"));
  ++pos_;
  expectComma_ = false;
  return true;
}

Result<void> JsonReader::beginArray() {
  skipSpace();
  if (atEnd() || cur() != '[') return std::unexpected(errorAt("looking for beginning of array"));
  if (auto r = enter(); !r) return r;
  ++pos_;
  expectComma_ = false;
  return {};
}

Result<bool> JsonReader::nextElement() {
  skipSpace();
  if (atEnd()) return std::unexpected(errorAt(""));
  // Closing is tested before the comma, which covers both an empty array and the end of a filled
  // one.
  if (cur() == ']') {
    ++pos_;
    --depth_;
    expectComma_ = true;
    return false;
  }
  if (expectComma_) {
    if (cur() != ',') return std::unexpected(errorAt("after array element"));
    ++pos_;
    expectComma_ = false;
    skipSpace();
    // Refuses "[1,]", which the next call would otherwise take for a normal close. When the text
    // ends after the comma this still returns true, and reading the element reports the end.
    if (!atEnd() && cur() == ']') return std::unexpected(errorAt("looking for beginning of value"));
  }
  return true;
}

// Reads the string whose opening quote is at pos_. With kDecode the content
// is appended to *out, unescaped, each ill-formed UTF-8 byte as U+FFFD;
// without, the string is only validated.
template <bool kDecode>
Result<void> JsonReader::scanString(std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  const size_t n = text_.size();
  size_t i = pos_ + 1;
  size_t run = i;  // start of the bytes not yet appended
  // Plain bytes and well-formed sequences are appended in one piece up to the next escape, bad
  // byte or closing quote. When only validating, this does nothing and out may be null.
  auto flush = [&](size_t end) {
    if constexpr (kDecode) out->append(text_.data() + run, end - run);
  };
  for (;;) {
    while (i < n && kPlainByte[p[i]]) ++i;
    if (i >= n) {
      // pos_ still stands at the opening quote; moving it to the end makes errorAt() report the
      // end of input instead of that quote.
      pos_ = n;
      return std::unexpected(errorAt(""));
    }
    const unsigned char c = p[i];
    if (c == '"') {
      flush(i);
      pos_ = i + 1;
      return {};
    }
    if (c == '\\') {
      // The run ends before the backslash and starts again after the escape, so the escape's own
      // characters never reach the output.
      flush(i);
      if (i + 1 >= n) {
        pos_ = n;
        return std::unexpected(errorAt(""));
      }
      const unsigned char e = p[i + 1];
      const char simple = jsonSimpleEscape(e);
      if (!simple && e != 'u') {
        pos_ = i + 1;
        return std::unexpected(errorAt("in string escape code"));
      }
      if (simple) {
        if constexpr (kDecode) out->push_back(simple);
        i += 2;
      } else {
        // i + 1 < n was checked above, so n - i - 2 cannot wrap below zero.
        int32_t cp = hex4(p + i + 2, n - i - 2);
        if (cp < 0) {
          // Point at the first byte that is not a hex digit.
          size_t k = i + 2;
          while (k < n && k < i + 6 && hexDigitValue(p[k]) >= 0) ++k;
          pos_ = k;
          return std::unexpected(errorAt("in \\u hexadecimal character escape"));
        }
        i += 6;
        if constexpr (kDecode) {
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A pair combines; otherwise the next escape is read on its own.
            int32_t lo =
                i + 1 < n && p[i] == '\\' && p[i + 1] == 'u' ? hex4(p + i + 2, n - i - 2) : -1;
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              i += 6;
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          appendUtf8(*out, static_cast<uint32_t>(cp));
        }
      }
      run = i;
      continue;
    }
    if (c < 0x20) {
      pos_ = i;
      return std::unexpected(errorAt("in string literal"));
    }
    // Non-ASCII: a well-formed sequence stays in the run, any other byte is
    // replaced on its own.
    if constexpr (kDecode) {
      if (size_t len = utf8SequenceLength(text_, i)) {
        i += len;
      } else {
        flush(i);
        out->append(kReplacement);
        run = ++i;
      }
    } else {
      // Ill-formed UTF-8 is no error when decoding either, so it passes here unchecked and both
      // variants accept the same strings. Single steps are enough, as no byte of a multi-byte
      // sequence equals a quote or backslash.
      ++i;
    }
  }
}

// Validates the number token at pos_ and moves past it.
Result<void> JsonReader::scanNumber() {
  // The caller has made sure that pos_ is at a '-' or a digit; the first read below has no bounds
  // check.
  const size_t n = text_.size();
  auto digitAt = [&](size_t k) { return k < n && isDigit(static_cast<unsigned char>(text_[k])); };
  if (text_[pos_] == '-') ++pos_;
  if (atEnd()) return std::unexpected(errorAt(""));
  if (text_[pos_] == '0') {
    // Nothing may follow a leading zero in the integer part. For "012" the token is "0", and the
    // '1' is left for the next call to refuse.
    ++pos_;
  } else if (digitAt(pos_)) {
    while (digitAt(pos_)) ++pos_;
  } else {
    return std::unexpected(errorAt("in numeric literal"));
  }
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (!digitAt(pos_)) return std::unexpected(errorAt("after decimal point in numeric literal"));
    while (digitAt(pos_)) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (!digitAt(pos_)) return std::unexpected(errorAt("in exponent of numeric literal"));
    while (digitAt(pos_)) ++pos_;
  }
  return {};
}

// Consumes `word` (true, false or null) at pos_.
Result<void> JsonReader::scanLiteral(std::string_view word) {
  // Callers have matched the first byte, so comparison starts at the second. "nulx" stops at k = 3
  // with pos_ on the 'x' and 'l' named as expected.
  for (size_t k = 1; k < word.size(); ++k) {
    if (pos_ + k >= text_.size() || text_[pos_ + k] != word[k]) {
      pos_ += k;
      std::string context = "in literal ";
      context += word;
      context += " (expecting '";
      context += word[k];
      context += "')";
      return std::unexpected(errorAt(context));
    }
  }
  pos_ += word.size();
  return {};
}

Result<void> JsonReader::readString(std::string& out) {
  skipSpace();
  if (atEnd() || cur() != '"') return std::unexpected(errorAt("looking for beginning of string"));
  out.clear();
  if (auto r = scanString<true>(&out); !r) return r;
  expectComma_ = true;
  return {};
}

Result<std::string_view> JsonReader::readNumberText() {
  skipSpace();
  if (atEnd() || (cur() != '-' && !isDigit(cur())))
    return std::unexpected(errorAt("looking for beginning of number"));
  const size_t start = pos_;
  if (auto r = scanNumber(); !r) return std::unexpected(r.error());
  expectComma_ = true;
  // The result points into the text given to the constructor and is valid only as long as that
  // text is.
  return text_.substr(start, pos_ - start);
}

Result<bool> JsonReader::readBool() {
  skipSpace();
  if (atEnd() || (cur() != 't' && cur() != 'f'))
    return std::unexpected(errorAt("looking for beginning of true or false"));
  const bool value = cur() == 't';
  if (auto r = scanLiteral(value ? "true" : "false"); !r) return std::unexpected(r.error());
  expectComma_ = true;
  return value;
}

Result<void> JsonReader::readNull() {
  skipSpace();
  if (atEnd() || cur() != 'n') return std::unexpected(errorAt("looking for beginning of null"));
  if (auto r = scanLiteral("null"); !r) return r;
  expectComma_ = true;
  return {};
}

// Uses stack_ in place of recursion, so deep nesting costs one byte a level. In {"a":[1,2]} the
// '{' is pushed and its key read, then '[' is pushed; the comma after 1 leads to another value,
// and after 2 the ']' and '}' pop both entries and end the loop.
Result<std::string_view> JsonReader::skipValue() {
  skipSpace();
  const size_t start = pos_;
  const size_t base = stack_.size();
  auto failWith = [&](Error e) -> Result<std::string_view> {
    // Leave the reader's depth as it was on entry to the skipped value.
    depth_ -= static_cast<int>(stack_.size() - base);
    stack_.resize(base);
    return std::unexpected(std::move(e));
  };
  // Reads an object key and its ':'; pos_ is at the key's opening quote.
  auto key = [&]() -> Result<void> {
    if (auto r = scanString<false>(nullptr); !r) return r;
    skipSpace();
    if (atEnd() || cur() != ':') return std::unexpected(errorAt("after object key"));
    ++pos_;
    return {};
  };
  for (;;) {
    // A value starts here.
    skipSpace();
    if (atEnd()) return failWith(errorAt(""));
    const unsigned char c = cur();
    bool opened = false;
    if (c == '{' || c == '[') {
      // A failed enter() has neither raised depth_ nor pushed a byte, so failWith() takes back
      // exactly the levels that were opened here.
      if (auto r = enter(); !r) return failWith(r.error());
      stack_.push_back(static_cast<char>(c));
      ++pos_;
      skipSpace();
      if (atEnd()) return failWith(errorAt(""));
      if (c == '{') {
        if (cur() == '"') {
          if (auto r = key(); !r) return failWith(r.error());
          continue;
        }
        if (cur() != '}') return failWith(errorAt("looking for beginning of object key string"));
      } else if (cur() != ']') {
        continue;
      }
      // An empty container closes at once.
      ++pos_;
      --depth_;
      stack_.pop_back();
      // The empty container is a complete value, so the scalar scan is skipped and control goes
      // straight to closing the outer ones.
      opened = true;
    }
    if (!opened) {
      Result<void> r;
      switch (c) {
        case '"': r = scanString<false>(nullptr); break;
        case 't': r = scanLiteral("true"); break;
        case 'f': r = scanLiteral("false"); break;
        case 'n': r = scanLiteral("null"); break;
        default:
          if (c == '-' || isDigit(c))
            r = scanNumber();
          else
            r = std::unexpected(errorAt("looking for beginning of value"));
      }
      if (!r) return failWith(r.error());
    }
    // A value ended: close containers until one continues.
    bool more = false;
    while (stack_.size() > base) {
      skipSpace();
      if (atEnd()) return failWith(errorAt(""));
      const bool inObject = stack_.back() == '{';
      if (cur() == ',') {
        ++pos_;
        if (inObject) {
          skipSpace();
          if (atEnd() || cur() != '"')
            return failWith(errorAt("looking for beginning of object key string"));
          if (auto r = key(); !r) return failWith(r.error());
        }
        more = true;
        break;
      }
      // The closing bracket has to match the innermost open one, so "[1}" fails at the '}'.
      if (cur() != (inObject ? '}' : ']'))
        return failWith(errorAt(inObject ? "after object key:value pair" : "after array element"));
      ++pos_;
      --depth_;
      stack_.pop_back();
    }
    if (!more) break;
  }
  // The loop tracks commas through stack_ and leaves this flag alone, so it is set once here, as
  // after any other value.
  expectComma_ = true;
  return text_.substr(start, pos_ - start);
}

Result<void> JsonReader::expectEnd() {
  skipSpace();
  if (!atEnd()) return std::unexpected(errorAt("after top-level value"));
  return {};
}

}  // namespace wendlow
