/*
 * Turns an int64 into decimal text with std::to_string; the floating-point conversions yield or
 * append nothing, and both parsers return nullopt for every input.
 */
#include "wendlow/models/number_text.h"

namespace wendlow {

std::string floatToString(double) { return {}; }
std::string intToString(int64_t v) { return std::to_string(v); }
std::string shortestFloatToString(double) { return {}; }
void appendFloatToString(std::string&, double) {}
void appendShortestFloatToString(std::string&, double) {}
std::optional<double> parseFloatText(std::string_view) { return std::nullopt; }
std::optional<int64_t> parseIntText(std::string_view) { return std::nullopt; }

}  // namespace wendlow
