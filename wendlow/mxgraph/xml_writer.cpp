#include "wendlow/mxgraph/xml_writer.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "wendlow/base/number_text.h"

namespace wendlow {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// How the escaper treats each byte: copied as is, replaced by an entity,
// outside the XML range, or the lead of a multi-byte sequence to check.
enum ByteClass : uint8_t { kSafe, kEntity, kInvalid, kMultiByte };

using ByteClasses = std::array<ByteClass, 256>;

// `keepLineBreaks`: tab, LF and CR stay raw instead of becoming entities.
constexpr ByteClasses makeByteClasses(bool keepLineBreaks) {
  ByteClasses classes{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20) {
      classes[b] = kInvalid;
    } else if (b < 0x80) {
      classes[b] = kSafe;
    } else {
      classes[b] = kMultiByte;
    }
  }
  for (unsigned char b : {'&', '<', '>', '"', '\''}) classes[b] = kEntity;
  for (unsigned char b : {'\t', '\n', '\r'}) classes[b] = keepLineBreaks ? kSafe : kEntity;
  return classes;
}

constexpr ByteClasses kAttributeClasses = makeByteClasses(false);
constexpr ByteClasses kNameClasses = makeByteClasses(true);

std::string_view entityFor(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&#34;";
    case '\'': return "&#39;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    default: return "&#xD;";  // '\r'
  }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at s[i] (lead byte >= 0x80), or 0 when
// the byte starts no valid sequence (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, truncated).
size_t validSequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  const size_t left = s.size() - i;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return left >= 2 && isContinuation(byte(i + 1)) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char b1 = byte(i + 1);
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= lo && b1 <= hi && isContinuation(byte(i + 2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char b1 = byte(i + 1);
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= lo && b1 <= hi && isContinuation(byte(i + 2)) && isContinuation(byte(i + 3)) ? 4
                                                                                              : 0;
  }
  return 0;
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendEscapedAttribute(out, value);
  out += '"';
}

void appendNonEmptyAttribute(std::string& out, std::string_view name, std::string_view value) {
  if (!value.empty()) appendAttribute(out, name, value);
}

void appendIntAttribute(std::string& out, std::string_view name, int64_t value) {
  if (value == 0) return;
  out += ' ';
  out += name;
  out += "=\"";
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(digits, end);
  out += '"';
}

// Geometry numbers: four decimals.
void appendGeometryNumber(std::string& out, std::string_view name, double value) {
  if (value == 0) return;
  out += ' ';
  out += name;
  out += "=\"";
  appendFloatToString(out, value);
  out += '"';
}

// Point numbers: shortest text that reads back to the same double.
void appendPointNumber(std::string& out, std::string_view name, double value) {
  if (value == 0) return;
  out += ' ';
  out += name;
  out += "=\"";
  appendShortestFloatToString(out, value);
  out += '"';
}

void writePoint(std::string& out, const MxPoint& point, std::string_view as) {
  out += "<mxPoint";
  appendPointNumber(out, "x", point.X);
  appendPointNumber(out, "y", point.Y);
  appendNonEmptyAttribute(out, "as", as);
  out += "></mxPoint>";
}

void writeGeometry(std::string& out, const MxGeometry& geo) {
  out += "<mxGeometry";
  appendAttribute(out, "as", geo.As.empty() ? std::string_view("geometry") : geo.As);
  appendGeometryNumber(out, "x", geo.X);
  appendGeometryNumber(out, "y", geo.Y);
  appendGeometryNumber(out, "width", geo.Width);
  appendGeometryNumber(out, "height", geo.Height);
  appendIntAttribute(out, "relative", geo.Relative);
  out += '>';
  // An array with entries is written even when none of them is present.
  if (geo.Points && !geo.Points->Points.empty()) {
    out += "<Array";
    appendAttribute(out, "as",
                    geo.Points->As.empty() ? std::string_view("points") : geo.Points->As);
    out += '>';
    for (const auto& point : geo.Points->Points) {
      if (point) writePoint(out, *point, point->As);
    }
    out += "</Array>";
  }
  if (geo.SourcePoint) {
    const MxPoint& p = *geo.SourcePoint;
    writePoint(out, p, p.As.empty() ? std::string_view("sourcePoint") : p.As);
  }
  if (geo.TargetPoint) {
    const MxPoint& p = *geo.TargetPoint;
    writePoint(out, p, p.As.empty() ? std::string_view("targetPoint") : p.As);
  }
  out += "</mxGeometry>";
}

void writeCellElement(std::string& out, const MxCell& cell) {
  out += "<mxCell";
  appendAttribute(out, "id", cell.ID);
  appendNonEmptyAttribute(out, "value", cell.Value);
  appendNonEmptyAttribute(out, "style", cell.Style);
  if (cell.Vertex) out += " vertex=\"1\"";
  if (cell.Edge) out += " edge=\"1\"";
  appendNonEmptyAttribute(out, "parent", cell.Parent);
  appendNonEmptyAttribute(out, "source", cell.Source);
  appendNonEmptyAttribute(out, "target", cell.Target);
  out += '>';
  if (cell.Geometry) writeGeometry(out, *cell.Geometry);
  out += "</mxCell>";
}

void writeCell(std::string& out, const MxCell& cell) {
  if (!cell.userObject) {
    writeCellElement(out, cell);
    return;
  }
  const UserObject& user = *cell.userObject;
  out += "<UserObject";
  appendNonEmptyAttribute(out, "label", user.Label);
  appendNonEmptyAttribute(out, "link", user.Link);
  appendNonEmptyAttribute(out, "tooltip", user.Tooltip);
  out += '>';
  writeCellElement(out, cell);
  out += "</UserObject>";
}

void appendEscaped(std::string& out, std::string_view value, const ByteClasses& classes) {
  size_t runStart = 0;
  size_t i = 0;
  const size_t n = value.size();
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(value[i]);
    const ByteClass cls = classes[b];
    if (cls == kSafe) {
      ++i;
      continue;
    }
    if (cls == kMultiByte) {
      const size_t len = validSequenceLength(value, i);
      // U+FFFE and U+FFFF (EF BF BE, EF BF BF) lie outside the XML range.
      const bool nonCharacter = len == 3 && b == 0xEF &&
                                static_cast<unsigned char>(value[i + 1]) == 0xBF &&
                                static_cast<unsigned char>(value[i + 2]) >= 0xBE;
      if (len != 0 && !nonCharacter) {
        i += len;
        continue;
      }
      out.append(value.data() + runStart, i - runStart);
      out += kReplacement;
      i += nonCharacter ? 3 : 1;  // one replacement per invalid byte
      runStart = i;
      continue;
    }
    out.append(value.data() + runStart, i - runStart);
    out += cls == kEntity ? entityFor(value[i]) : kReplacement;
    ++i;
    runStart = i;
  }
  out.append(value.data() + runStart, n - runStart);
}

}  // namespace

void appendEscapedAttribute(std::string& out, std::string_view value) {
  appendEscaped(out, value, kAttributeClasses);
}

void appendEscapedDiagramName(std::string& out, std::string_view name) {
  appendEscaped(out, name, kNameClasses);
}

void writeGraphModel(std::string& out, const MxGraphModel& model) {
  out += "<mxGraphModel";
  appendNonEmptyAttribute(out, "style", model.Style);
  appendNonEmptyAttribute(out, "background", model.Background);
  appendIntAttribute(out, "grid", model.Grid);
  appendIntAttribute(out, "gridSize", model.GridSize);
  appendIntAttribute(out, "guides", model.Guides);
  appendIntAttribute(out, "dx", model.Dx);
  appendIntAttribute(out, "dy", model.Dy);
  appendIntAttribute(out, "connect", model.Connect);
  appendIntAttribute(out, "arrows", model.Arrows);
  appendIntAttribute(out, "fold", model.Fold);
  appendIntAttribute(out, "page", model.Page);
  appendIntAttribute(out, "pageScale", model.PageScale);
  appendIntAttribute(out, "pageWidth", model.PageWidth);
  appendIntAttribute(out, "pageHeight", model.PageHeight);
  appendIntAttribute(out, "tooltips", model.Tooltips);
  appendIntAttribute(out, "math", model.Math);
  appendIntAttribute(out, "shadow", model.Shadow);
  out += "><root>";
  for (const auto& cell : model.Cells) {
    if (cell) writeCell(out, *cell);
  }
  out += "</root></mxGraphModel>";
}

}  // namespace wendlow
