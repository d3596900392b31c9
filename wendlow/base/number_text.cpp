#include "wendlow/base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "wendlow/base/case_fold.h"

namespace wendlow {

namespace {

// Room for the longest fixed text: 309 integer digits, sign, point, 4 decimals.
constexpr size_t kFixedBufferSize = 400;
// Room for the longest shortest text in plain or exponent form.
constexpr size_t kShortBufferSize = 64;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes the text of a non-finite value; false when `value` is finite.
bool appendNonFinite(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return true;
  }
  return false;
}

// Reads the special words: "nan" without sign, "inf" and "infinity" with an
// optional sign, any letter case.
std::optional<double> parseSpecialWord(std::string_view text) {
  bool negative = false;
  std::string_view word = text;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  } else if (word.size() == 3 && equalFold(word, "nan")) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if ((word.size() == 3 && equalFold(word, "inf")) ||
      (word.size() == 8 && equalFold(word, "infinity"))) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  return std::nullopt;
}

// Up to this many digits every whole number is a double exactly.
constexpr size_t kExactDigits = 15;

// The value of a short text of plain digits (an order, a size), which most
// number texts of a drawing are; nothing for any other text.
std::optional<double> plainDigitsValue(std::string_view text) {
  if (text.size() > kExactDigits) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return static_cast<double>(value);
}

// Whether a number text may begin with `c`: a sign, a digit, a point, or
// the first letter of "nan", "inf" or "infinity". Words such as "auto"
// are turned away before the full check.
bool mayBeginNumber(char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case 'n':
    case 'N':
    case 'i':
    case 'I': return true;
    default: return isDigit(c);
  }
}

// What a syntax check learned about a number text (sign already removed).
struct NumberShape {
  bool valid = false;
  bool hex = false;
  bool underscores = false;
  // A rough decimal (or binary, for hex) magnitude: digits before the point
  // after leading zeros, minus leading zeros after the point, plus the
  // exponent. Only used to tell overflow from underflow.
  long long magnitude = 0;
};

// Checks `body` (no sign) against: digits with optional fraction and
// exponent, or "0x" hex digits with optional fraction and a required 'p'
// exponent. Underscores are allowed only singly between digits, or right
// after "0x".
NumberShape checkNumber(std::string_view body) {
  NumberShape shape;
  size_t i = 0;
  const size_t n = body.size();
  // Last character class: '^' start, '0' digit or base prefix, '_' underscore,
  // '!' anything else.
  char saw = '^';
  if (n >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    shape.hex = true;
    i = 2;
    saw = '0';
  }
  auto digitAt = [&](size_t k) { return shape.hex ? isHexDigit(body[k]) : isDigit(body[k]); };

  // Mantissa.
  bool sawDigits = false;
  bool sawPoint = false;
  bool leading = true;  // still in leading zeros
  long long intDigits = 0;
  long long fracZeros = 0;
  for (; i < n; ++i) {
    char c = body[i];
    if (c == '_') {
      if (saw != '0') return shape;
      saw = '_';
      shape.underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawPoint || saw == '_') return shape;
      sawPoint = true;
      saw = '!';
      continue;
    }
    if (!digitAt(i)) break;
    sawDigits = true;
    saw = '0';
    if (leading && c == '0') {
      if (sawPoint) ++fracZeros;
      continue;
    }
    if (leading) {
      leading = false;
    }
    if (!sawPoint) ++intDigits;
  }
  if (!sawDigits || saw == '_') return shape;
  long long magnitude = leading ? 0 : (intDigits > 0 ? intDigits : -fracZeros);
  if (shape.hex) magnitude *= 4;

  // Exponent: 'e' for decimal, 'p' (required) for hex.
  const char expLower = shape.hex ? 'p' : 'e';
  const char expUpper = shape.hex ? 'P' : 'E';
  if (i < n && (body[i] == expLower || body[i] == expUpper)) {
    ++i;
    bool negative = false;
    if (i < n && (body[i] == '+' || body[i] == '-')) {
      negative = body[i] == '-';
      ++i;
    }
    if (i >= n || !isDigit(body[i])) return shape;
    long long exponent = 0;
    saw = '!';
    for (; i < n; ++i) {
      char c = body[i];
      if (c == '_') {
        if (saw != '0') return shape;
        saw = '_';
        shape.underscores = true;
        continue;
      }
      if (!isDigit(c)) return shape;
      saw = '0';
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
    }
    if (saw == '_') return shape;
    magnitude += negative ? -exponent : exponent;
  } else if (shape.hex) {
    return shape;
  }
  if (i != n) return shape;
  shape.valid = true;
  shape.magnitude = magnitude;
  return shape;
}

// Pairs of digits "00".."99", for writing two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `n` so that they end just before `end`;
// returns where they begin.
char* writeDigitsBefore(char* end, uint64_t n) {
  char* p = end;
  while (n >= 100) {
    const unsigned pair = static_cast<unsigned>(n % 100);
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  return p;
}

// Below this size the value in units of 1/10000, multiplied in doubles,
// is off by less than 1/32 of a unit, so the nearest unit is known for sure
// unless the product lies near a half.
constexpr double kLargestQuickFixed = 1e10;

// The fixed text of most values that a drawing holds (sizes, positions,
// paddings), written from their whole number of 1/10000 units; false when the
// unit is not plain (large values, products near a half: ties), which the
// general conversion then writes.
bool appendQuickFixed(std::string& out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kLargestQuickFixed)) return false;
  const double units = magnitude * 10000;
  // Adding a half and cutting rounds without a call to the maths library;
  // when it lands on the wrong unit, next to a half, the test below refuses.
  auto n = static_cast<uint64_t>(units + 0.5);
  if (std::fabs(units - static_cast<double>(n)) > 0.25) return false;
  char buf[32];
  char* const end = buf + sizeof buf;
  char* p = end;
  unsigned fraction = static_cast<unsigned>(n % 10000);
  n /= 10000;
  if (fraction != 0) {
    int digits = 4;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    for (int i = 0; i < digits; ++i, fraction /= 10) *--p = static_cast<char>('0' + fraction % 10);
    *--p = '.';
  }
  p = writeDigitsBefore(p, n);
  // The sign stays even on a value that rounds to zero, as the general form keeps it.
  if (std::signbit(value)) *--p = '-';
  out.append(p, end);
  return true;
}

// The values the quick form refuses: non-finite, large, or next to a tie.
// Kept out of line, with its large buffer, so that the quick form's calls
// do not pay for setting it up.
[[gnu::noinline]] void appendGeneralFixed(std::string& out, double value) {
  if (appendNonFinite(out, value)) return;
  char buf[kFixedBufferSize];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
  if (ec != std::errc()) return;  // cannot happen: the buffer fits every double
  char* last = end;
  // Fixed notation with four decimals always holds a point.
  while (last[-1] == '0') --last;
  if (last[-1] == '.') --last;
  out.append(buf, last);
}

}  // namespace

void appendFloatToString(std::string& out, double value) {
  // NaN and the infinities are refused by the quick form's range test.
  if (!appendQuickFixed(out, value)) appendGeneralFixed(out, value);
}

std::string floatToString(double value) {
  std::string out;
  appendFloatToString(out, value);
  return out;
}

void appendIntToString(std::string& out, int64_t value) {
  char buf[24];
  char* const end = buf + sizeof buf;
  // The magnitude as unsigned, so that the most negative value has one.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* p = writeDigitsBefore(end, magnitude);
  if (value < 0) *--p = '-';
  out.append(p, end);
}

std::string intToString(int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

void appendShortestFloatToString(std::string& out, double value) {
  if (appendNonFinite(out, value)) return;
  char buf[kShortBufferSize];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return;  // cannot happen: the buffer fits every double
  // Split "-d.ddde±XX" into sign, digits and exponent.
  const char* p = buf;
  bool negative = *p == '-';
  if (negative) ++p;
  char digits[24];
  size_t nd = 0;
  while (*p != 'e') {
    if (*p != '.') digits[nd++] = *p;
    ++p;
  }
  int exponent = 0;
  std::from_chars(p + 2, end, exponent);
  if (p[1] == '-') exponent = -exponent;

  if (exponent < -4 || exponent > 5) {
    out.append(buf, end);
    return;
  }
  if (negative) out += '-';
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, nd);
    return;
  }
  size_t intLen = static_cast<size_t>(exponent) + 1;
  if (nd <= intLen) {
    out.append(digits, nd);
    out.append(intLen - nd, '0');
    return;
  }
  out.append(digits, intLen);
  out += '.';
  out.append(digits + intLen, nd - intLen);
}

std::string shortestFloatToString(double value) {
  std::string out;
  appendShortestFloatToString(out, value);
  return out;
}

std::optional<double> parseFloatText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (auto plain = plainDigitsValue(text)) return plain;
  if (!mayBeginNumber(text[0])) return std::nullopt;
  if (auto special = parseSpecialWord(text)) return special;

  bool negative = false;
  std::string_view body = text;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  NumberShape shape = checkNumber(body);
  if (!shape.valid) return std::nullopt;

  // Drop the "0x" prefix and any underscores; short texts stay on the stack.
  std::string_view digits = shape.hex ? body.substr(2) : body;
  char stackBuf[128];
  std::string heapBuf;
  if (shape.underscores) {
    char* out = stackBuf;
    if (digits.size() > sizeof stackBuf) {
      heapBuf.resize(digits.size());
      out = heapBuf.data();
    }
    size_t len = 0;
    for (char c : digits) {
      if (c != '_') out[len++] = c;
    }
    digits = std::string_view(out, len);
  }

  double value = 0;
  auto format = shape.hex ? std::chars_format::hex : std::chars_format::general;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
  if (ec == std::errc::result_out_of_range) {
    // Too large does not read; too small reads as zero.
    if (shape.magnitude > 0) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  if (std::isinf(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int64_t> parseIntText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  size_t first = 0;
  if (body[0] == '+') {
    body.remove_prefix(1);
  } else if (body[0] == '-') {
    first = 1;  // from_chars reads the minus itself, so INT64_MIN stays in range
  }
  if (body.size() <= first || !isDigit(body[first])) return std::nullopt;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

}  // namespace wendlow
