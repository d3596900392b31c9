#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

// Fixed four decimals, correctly rounded (ties to even), then trailing zeros
// and a trailing point cut: 1.5, 10, 0.3333, -0; "NaN", "+Inf", "-Inf".
std::string floatToString(double value);

// Plain decimal text of a signed 64-bit integer.
std::string intToString(int64_t value);

// Shortest text that reads back to the same double; plain notation for
// decimal exponents -4..5, else exponent notation (1e+06, 1.234e-05).
std::string shortestFloatToString(double value);

// Appends the same texts to `out` without a temporary string.
void appendFloatToString(std::string& out, double value);
void appendShortestFloatToString(std::string& out, double value);
void appendIntToString(std::string& out, int64_t value);

// Reads a number text as a double: optional sign, decimal digits with single
// underscores between digits, optional fraction and exponent; hexadecimal
// floating notation (0x1.8p3); NaN, Inf, Infinity in any case (the last two
// with an optional sign). Anything else, or a value outside the double range,
// gives nothing. Values too small to represent read as 0 or a subnormal.
std::optional<double> parseFloatText(std::string_view text);

// Reads an optional '+' or '-' followed by decimal digits only, within the
// signed 64-bit range.
std::optional<int64_t> parseIntText(std::string_view text);

}  // namespace wendlow
