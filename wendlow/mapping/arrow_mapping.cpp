/*
 * Turns Gliffy arrow numbers and interpolation words into draw.io style text by way of two
 * constant tables. An arrow number picks a row by its position, and that row then writes itself as
 * style pieces for the start or end of a line. Both lookups answer unknown input with a plain
 * default instead of failing, and what they return refers to static storage.
 */
#include "wendlow/mapping/arrow_mapping.h"

#include <array>

#include "wendlow/base/number_text.h"

namespace wendlow {

namespace {

// Gliffy arrow number -> draw.io arrow head. Constant-initialised, so the
// table is complete before any conversion can read it.
constexpr std::array<ArrowStyle, 20> kArrowMapping{{
    {"none", false, 6, 0},          // 0
    {"open", false, 6, 0},          // 1
    {"block", true, 6, 0},          // 2
    {"block", false, 6, 0},         // 3
    {"block", false, 10, 0},        // 4
    {"diamond", false, 12, 0},      // 5
    {"open", false, 10, 0},         // 6
    {"diamond", true, 12, 0},       // 7
    {"classic", true, 6, 0},        // 8
    {"ERzeroToMany", true, 10, 0},  // 9
    {"ERoneToMany", true, 10, 0},   // 10
    {"ERmandOne", true, 10, 0},     // 11
    {"ERone", true, 10, 0},         // 12
    {"ERzeroToOne", true, 10, 0},   // 13
    {"ERmany", true, 10, 0},        // 14
    {"oval", false, 10, 6},         // 15
    {"dash", false, 6, 0},          // 16
    {"block", true, 6, 0},          // 17
    {"classic", true, 6, 0},        // 18
    {"openAsync", false, 10, 0},    // 19
}};

struct LineEntry {
  std::string_view interpolation;
  std::string_view style;
};

constexpr LineEntry kLineMapping[] = {
    {"linear", ""},
    {"orthogonal", "edgeStyle=orthogonal;"},
    {"quadratic", "curved=1;edgeStyle=orthogonalEdgeStyle;"},
};

}  // namespace

std::string ArrowStyle::ToString(bool start) const {
  std::string out;
  out.reserve(96);
  AppendTo(out, start);
  return out;
}

// Entry 15 at the start appends
// "startArrow=oval;startFill=0;startSize=10;sourcePerimeterSpacing=6;;" after whatever `out`
// already holds.
void ArrowStyle::AppendTo(std::string& out, bool start) const {
  out += start ? "startArrow=" : "endArrow=";
  out += Name;
  out += start ? ";startFill=" : ";endFill=";
  out += Fill ? '1' : '0';
  out += start ? ";startSize=" : ";endSize=";
  out += intToString(Size);
  if (Spacing != 0) {
    // This piece closes with its own ";", so the text ends with two.
    out += start ? ";sourcePerimeterSpacing=" : ";targetPerimeterSpacing=";
    out += intToString(Spacing);
    out += ';';
  }
  out += ';';
}

const ArrowStyle& arrowMapping(std::optional<int64_t> number) {
  // The sign is tested before the cast to size_t below, which would turn -1 into a huge index; 20
  // is the first number past the table.
  if (!number || *number < 0 || *number >= static_cast<int64_t>(kArrowMapping.size())) {
    return kArrowMapping[0];
  }
  return kArrowMapping[static_cast<size_t>(*number)];
}

// Matching is exact, case included: "Orthogonal" misses the table and gets the same empty text as
// "linear".
std::string_view lineMapping(std::string_view interpolation) {
  for (const LineEntry& entry : kLineMapping) {
    if (entry.interpolation == interpolation) return entry.style;
  }
  return {};
}

}  // namespace wendlow
