#include <re2/re2.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/converter/style_patterns.h"

namespace wendlow {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The same text with every digit of its mantissa and exponent set to 0. It is
// written exactly like the original, so it reads whenever the original fails
// only by its size.
std::string withZeroDigits(std::string_view text) {
  std::string out(text);
  size_t i = (!out.empty() && out[0] == '-') ? 1 : 0;
  const bool hex = out.size() >= i + 2 && out[i] == '0' && (out[i + 1] == 'x' || out[i + 1] == 'X');
  if (hex) {
    i += 2;
  } else if (out.size() >= i + 2 && (out[i + 1] == 'x' || out[i + 1] == 'X')) {
    return out;  // "9x1p5": zeroed it would read as hexadecimal
  }
  bool exponent = false;
  for (; i < out.size(); ++i) {
    char& c = out[i];
    if (hex && !exponent && (c == 'p' || c == 'P')) {
      exponent = true;
    } else if (hex && !exponent ? isHexDigit(c) : isDecimalDigit(c)) {
      c = '0';
    }
  }
  return out;
}

// A translated rotation that does not read counts as 0; one too large for a
// double counts as the infinity of its sign.
double readRotation(std::string_view text) {
  if (std::optional<double> value = parseFloatText(text)) return *value;
  if (!parseFloatText(withZeroDigits(text))) return 0;
  const double inf = std::numeric_limits<double>::infinity();
  return text.starts_with('-') ? -inf : inf;
}

// Backslashes are the only special characters of an RE2 rewrite string.
std::string escapeRewrite(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The translation table already wrote a rotation: the object's own is added
// to the first one and every rotation piece takes the sum.
void addToTranslatedRotation(ObjectConversion& conv) {
  re2::StringPiece translated;
  if (!RE2::PartialMatch(conv.style, rotationPattern(), &translated)) return;
  const double sum =
      readRotation(std::string_view(translated.data(), translated.size())) + conv.obj.Rotation;
  RE2::GlobalReplace(&conv.style, rotationPattern(),
                     escapeRewrite("rotation=" + floatToString(sum)));
}

// A vertical swimlane is drawn as a horizontal one standing on its side.
void turnVerticalSwimlane(ObjectConversion& conv) {
  if (conv.cell->Geometry) {
    MxGeometry& geo = *conv.cell->Geometry;
    const double w = geo.Width;
    const double h = geo.Height;
    geo.X += 0.5 * (w - h);
    geo.Y += 0.5 * (h - w);
    geo.Width = h;
    geo.Height = w;
  }
  conv.style +=
      "childLayout=stackLayout;resizeParent=1;resizeParentMax=0;horizontal=0;horizontalStack=0;";
}

}  // namespace

void applyRotationSection(ObjectConversion& conv) {
  if (conv.styleContains("rotation")) {
    addToTranslatedRotation(conv);
    return;
  }
  const double rotation = conv.obj.Rotation;
  if (rotation == 0) return;
  if (conv.styleContains("swimlane;collapsible=0;") && rotation == 270) {
    turnVerticalSwimlane(conv);
    return;
  }
  // Children are converted after their group, so they are turned now.
  if (conv.obj.isGroup()) {
    for (auto& child : conv.obj.Children) rotateGroupedObject(conv.obj, *child);
  }
  conv.style += "rotation=";
  appendFloatToString(conv.style, rotation);
  conv.style += ';';
}

void rotateGroupedObject(const GliffyObject& group, GliffyObject& child) {
  if (group.Rotation == 0) return;
  const double a = std::numbers::pi * group.Rotation / 180;
  const double c = std::cos(a);
  const double s = std::sin(a);
  const double x = child.X;
  const double y = child.Y;
  // Turned about the group's top-left corner, then moved by the difference
  // between the group's centre and the child's half size.
  child.X = (0.5 * group.Width - 0.5 * child.Width) + (c * x - s * y);
  child.Y = (0.5 * group.Height - 0.5 * child.Height) + (s * x + c * y);
  child.Rotation += group.Rotation;
}

}  // namespace wendlow
