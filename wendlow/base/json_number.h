#pragma once

#include <charconv>
#include <cstdint>
#include <string_view>

namespace wendlow {

// Whether `text` is one JSON number and nothing else: an optional minus,
// an integer part without leading zeros, an optional fraction and an
// optional exponent.
inline bool isJsonNumber(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

namespace json_number_detail {

// Powers of ten that a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a short number without exponent: an optional minus, an
// integer part without leading zeros and an optional fraction, at most 19
// digits in all. False for any other text, which the caller reads the long
// way.
struct ShortNumber {
  uint64_t digits = 0;
  int fractionDigits = 0;
  bool negative = false;
};
inline bool readShortNumber(std::string_view s, ShortNumber& n) {
  const char* p = s.data();
  const char* const end = p + s.size();
  n.negative = p != end && *p == '-';
  if (n.negative) ++p;
  if (p == end || *p < '0' || *p > '9') return false;
  const char* const first = p;
  if (*p == '0') {
    ++p;
  } else {
    while (p != end && *p >= '0' && *p <= '9') n.digits = n.digits * 10 + (*p++ - '0');
  }
  int count = static_cast<int>(p - first);
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && *p >= '0' && *p <= '9') n.digits = n.digits * 10 + (*p++ - '0');
    n.fractionDigits = static_cast<int>(p - fraction);
    if (n.fractionDigits == 0) return false;
    count += n.fractionDigits;
  }
  // 19 digits always fit in 64 bits; the digit loops above may have wrapped
  // on more, which this refuses.
  return p == end && count <= 19;
}

}  // namespace json_number_detail

// Reads one JSON number (nothing around it) as the nearest double, as
// std::from_chars reads it; false for any other text and for a value
// beyond the double range. Most numbers in diagrams have few digits and no
// exponent: their digits and the power of ten are both exact doubles, so
// one division rounds the value as from_chars does, and only the rest is
// left to from_chars.
inline bool readJsonNumber(std::string_view text, double& value) {
  json_number_detail::ShortNumber n;
  if (json_number_detail::readShortNumber(text, n) && n.digits <= (uint64_t{1} << 53) &&
      n.fractionDigits <= 22) {
    double v = static_cast<double>(n.digits);
    if (n.fractionDigits > 0) v /= json_number_detail::kExactPowersOfTen[n.fractionDigits];
    value = n.negative ? -v : v;
    return true;
  }
  if (!isJsonNumber(text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Reads one JSON number written without fraction or exponent within the
// signed 64-bit range; false for any other text.
inline bool readJsonInteger(std::string_view text, int64_t& value) {
  json_number_detail::ShortNumber n;
  if (json_number_detail::readShortNumber(text, n) && n.fractionDigits == 0 &&
      n.digits <= uint64_t{999'999'999'999'999'999}) {
    const auto magnitude = static_cast<int64_t>(n.digits);
    value = n.negative ? -magnitude : magnitude;
    return true;
  }
  if (!isJsonNumber(text)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace wendlow
