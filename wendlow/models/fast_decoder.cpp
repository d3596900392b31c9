#include "wendlow/models/fast_decoder.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wendlow/base/case_fold.h"

namespace wendlow {

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// Carried through one decode: whether the document names a drawing.
struct Context {
  bool namesDrawing = false;
};

// One member of a record: its key and how its value is read. Every reader
// returns false for a value it does not take, which hands the whole text to
// the step-by-step decoder.
template <class T>
struct Member {
  std::string_view key;
  bool (*read)(Context&, T&, Element) = nullptr;
};

template <class T, size_t N>
using Members = std::array<Member<T>, N>;

// Exact match first, then without regard to case, as the step-by-step decoder.
template <class T, size_t N>
const Member<T>* matchMember(std::string_view key, const Members<T, N>& members) {
  for (const Member<T>& member : members)
    if (member.key == key) return &member;
  for (const Member<T>& member : members)
    if (equalFold(member.key, key)) return &member;
  return nullptr;
}

// --- Member kinds ---------------------------------------------------------
// Null leaves a plain member as it is and makes an optional one absent.

bool isNull(Element v) { return v.type() == Type::NULL_VALUE; }

// The entries of an array element (which the caller has checked it is).
simdjson::dom::array entriesOf(Element v) {
  simdjson::dom::array array;
  if (v.get_array().get(array) != simdjson::SUCCESS) return {};
  return array;
}

bool text(std::string& dst, Element v) {
  if (v.type() == Type::STRING) {
    dst.assign(std::string_view(v.get_string().value_unsafe()));
    return true;
  }
  return isNull(v);
}

// Gliffy draws a colour written as six hex digits without "#"; draw.io
// reads it only with the "#", so it is put in front (letter case kept).
bool colour(std::string& dst, Element v) {
  if (!text(dst, v)) return false;
  auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  if (dst.size() == 6 && std::all_of(dst.begin(), dst.end(), hex)) dst.insert(0, 1, '#');
  return true;
}

bool optText(std::optional<std::string>& dst, Element v) {
  if (v.type() == Type::STRING) {
    dst.emplace(std::string_view(v.get_string().value_unsafe()));
    return true;
  }
  if (!isNull(v)) return false;
  dst.reset();
  return true;
}

// A number as a double, rounded once from its text as the parser reads it.
bool numberValue(Element v, double& out) {
  switch (v.type()) {
    case Type::INT64: out = static_cast<double>(v.get_int64().value_unsafe()); return true;
    case Type::UINT64: out = static_cast<double>(v.get_uint64().value_unsafe()); return true;
    case Type::DOUBLE: out = v.get_double().value_unsafe(); return true;
    default: return false;
  }
}

bool decimal(double& dst, Element v) { return isNull(v) || numberValue(v, dst); }

bool optDecimal(std::optional<double>& dst, Element v) {
  if (isNull(v)) {
    dst.reset();
    return true;
  }
  double value = 0;
  if (!numberValue(v, value)) return false;
  dst = value;
  return true;
}

// Integers within the signed 64-bit range only; the rest is the other
// decoder's to refuse.
bool integer(int64_t& dst, Element v) {
  if (isNull(v)) return true;
  if (v.type() != Type::INT64) return false;
  dst = v.get_int64().value_unsafe();
  return true;
}

bool optInteger(std::optional<int64_t>& dst, Element v) {
  if (isNull(v)) {
    dst.reset();
    return true;
  }
  if (v.type() != Type::INT64) return false;
  dst = v.get_int64().value_unsafe();
  return true;
}

bool flag(bool& dst, Element v) {
  if (v.type() == Type::BOOL) {
    dst = v.get_bool().value_unsafe();
    return true;
  }
  return isNull(v);
}

// An integer's text as the document writes it: JSON allows one spelling of
// an integer ("-0" aside, which FastDecodeDiagram leaves to the other decoder).
bool integerText(std::string& dst, Element v) {
  char digits[24];
  std::to_chars_result written;
  if (v.type() == Type::INT64) {
    written = std::to_chars(digits, digits + sizeof digits, v.get_int64().value_unsafe());
  } else if (v.type() == Type::UINT64) {
    written = std::to_chars(digits, digits + sizeof digits, v.get_uint64().value_unsafe());
  } else {
    return false;  // a fraction or an exponent: its spelling is lost
  }
  dst.assign(digits, written.ptr);
  return true;
}

// Ids are strings or numbers kept as written.
bool idText(std::string& dst, Element v) {
  if (v.type() == Type::STRING) return text(dst, v);
  return isNull(v) || integerText(dst, v);
}

// Only the presence of a corner radius counts.
bool anyNumber(std::optional<double>& dst, Element v) { return optDecimal(dst, v); }

// A string's content, an integer's text, null as empty, true and false as
// written; any other value needs its exact text, which the parser keeps not.
bool order(OrderValue& dst, Element v) {
  switch (v.type()) {
    case Type::STRING: return text(dst.text, v);
    case Type::NULL_VALUE: dst.text.clear(); return true;
    case Type::BOOL: dst.text = v.get_bool().value_unsafe() ? "true" : "false"; return true;
    default: return integerText(dst.text, v);
  }
}

// --- Records --------------------------------------------------------------

template <class T, size_t N>
bool members(Context& c, T& rec, Element v, const Members<T, N>& table) {
  simdjson::dom::object object;
  if (v.get_object().get(object) != simdjson::SUCCESS) return false;
  for (const auto field : object) {
    const Member<T>* member = matchMember(field.key, table);
    if (member != nullptr && !member->read(c, rec, field.value)) return false;
  }
  return true;
}

// A record decoded into as it stands, so a repeated member only overrides
// the members it names.
template <class T, size_t N>
bool record(Context& c, T& dst, Element v, const Members<T, N>& table) {
  return isNull(v) || members(c, dst, v, table);
}

template <class T, size_t N>
bool optRecord(Context& c, std::unique_ptr<T>& dst, Element v, const Members<T, N>& table) {
  if (isNull(v)) {
    dst.reset();
    return true;
  }
  if (v.type() != Type::OBJECT) return false;
  if (!dst) dst = std::make_unique<T>();
  return members(c, *dst, v, table);
}

// Null entries are dropped.
template <class T, size_t N>
bool optRecordList(Context& c, std::vector<std::unique_ptr<T>>& dst, Element v,
                   const Members<T, N>& table) {
  if (isNull(v)) {
    dst.clear();
    return true;
  }
  if (v.type() != Type::ARRAY) return false;
  dst.clear();
  for (const Element entry : entriesOf(v)) {
    if (isNull(entry)) continue;
    if (entry.type() != Type::OBJECT) return false;
    auto made = std::make_unique<T>();
    if (!members(c, *made, entry, table)) return false;
    dst.push_back(std::move(made));
  }
  return true;
}

// A null entry is a record with its defaults.
template <class T, size_t N>
bool recordList(Context& c, std::vector<T>& dst, Element v, const Members<T, N>& table) {
  if (isNull(v)) {
    dst.clear();
    return true;
  }
  if (v.type() != Type::ARRAY) return false;
  dst.clear();
  for (const Element entry : entriesOf(v))
    if (!record(c, dst.emplace_back(), entry, table)) return false;
  return true;
}

bool decimalList(std::vector<double>& dst, Element v) {
  if (isNull(v)) {
    dst.clear();
    return true;
  }
  if (v.type() != Type::ARRAY) return false;
  dst.clear();
  for (const Element entry : entriesOf(v))
    if (!decimal(dst.emplace_back(), entry)) return false;
  return true;
}

bool controlPath(std::vector<std::vector<double>>& dst, Element v) {
  if (isNull(v)) {
    dst.clear();
    return true;
  }
  if (v.type() != Type::ARRAY) return false;
  dst.clear();
  for (const Element entry : entriesOf(v))
    if (!decimalList(dst.emplace_back(), entry)) return false;
  return true;
}

// --- Member tables ----------------------------------------------------------

template <class T, size_t N>
constexpr Members<T, N + 1> withMember(const Members<T, N>& base, Member<T> extra) {
  Members<T, N + 1> out{};
  for (size_t i = 0; i < N; ++i) out[i] = base[i];
  out[N] = extra;
  return out;
}

// The stroke and fill members, then the shape's own.
template <class T>
constexpr Members<T, 11> shapeMembers() {
  return {{
      {"strokeWidth", [](Context&, T& s, Element v) { return decimal(s.StrokeWidth, v); }},
      {"strokeColor", [](Context&, T& s, Element v) { return colour(s.StrokeColor, v); }},
      {"fillColor", [](Context&, T& s, Element v) { return colour(s.FillColor, v); }},
      {"dashStyle", [](Context&, T& s, Element v) { return text(s.DashStyle, v); }},
      {"tid", [](Context&, T& s, Element v) { return text(s.TID, v); }},
      {"gradient", [](Context&, T& s, Element v) { return flag(s.Gradient, v); }},
      {"dropShadow", [](Context&, T& s, Element v) { return flag(s.DropShadow, v); }},
      {"state", [](Context&, T& s, Element v) { return integer(s.State, v); }},
      {"shadowX", [](Context&, T& s, Element v) { return decimal(s.ShadowX, v); }},
      {"shadowY", [](Context&, T& s, Element v) { return decimal(s.ShadowY, v); }},
      {"opacity", [](Context&, T& s, Element v) { return decimal(s.Opacity, v); }},
  }};
}

constexpr auto kShapeMembers = shapeMembers<GliffyShape>();
constexpr auto kMindmapMembers = shapeMembers<GliffyMindmap>();
constexpr auto kImageMembers =
    withMember(shapeMembers<GliffyImage>(),
               {"url", [](Context&, GliffyImage& s, Element v) { return text(s.URL, v); }});
constexpr auto kSvgMembers = withMember(
    shapeMembers<GliffySvg>(), {"embeddedResourceId", [](Context&, GliffySvg& s, Element v) {
                                  return optInteger(s.EmbeddedResourceID, v);
                                }});
constexpr auto kPopupNoteMembers =
    withMember(shapeMembers<GliffyPopupNote>(),
               {"text", [](Context&, GliffyPopupNote& s, Element v) { return text(s.Text, v); }});

constexpr Members<GliffyLine, 9> kLineMembers{{
    {"strokeWidth", [](Context&, GliffyLine& l, Element v) { return decimal(l.StrokeWidth, v); }},
    {"strokeColor", [](Context&, GliffyLine& l, Element v) { return colour(l.StrokeColor, v); }},
    {"fillColor", [](Context&, GliffyLine& l, Element v) { return colour(l.FillColor, v); }},
    {"dashStyle", [](Context&, GliffyLine& l, Element v) { return text(l.DashStyle, v); }},
    {"startArrow", [](Context&, GliffyLine& l, Element v) { return optInteger(l.StartArrow, v); }},
    {"endArrow", [](Context&, GliffyLine& l, Element v) { return optInteger(l.EndArrow, v); }},
    {"interpolationType",
     [](Context&, GliffyLine& l, Element v) { return text(l.Interpolation, v); }},
    {"cornerRadius",
     [](Context&, GliffyLine& l, Element v) { return anyNumber(l.CornerRadius, v); }},
    {"controlPath",
     [](Context&, GliffyLine& l, Element v) { return controlPath(l.ControlPath, v); }},
}};

constexpr Members<GliffyText, 12> kTextMembers{{
    {"html", [](Context&, GliffyText& t, Element v) { return text(t.HTML, v); }},
    {"valign", [](Context&, GliffyText& t, Element v) { return text(t.Valign, v); }},
    {"vposition", [](Context&, GliffyText& t, Element v) { return text(t.VPosition, v); }},
    {"hposition", [](Context&, GliffyText& t, Element v) { return text(t.HPosition, v); }},
    {"paddingLeft", [](Context&, GliffyText& t, Element v) { return integer(t.PaddingLeft, v); }},
    {"paddingRight", [](Context&, GliffyText& t, Element v) { return integer(t.PaddingRight, v); }},
    {"paddingBottom",
     [](Context&, GliffyText& t, Element v) { return integer(t.PaddingBottom, v); }},
    {"paddingTop", [](Context&, GliffyText& t, Element v) { return integer(t.PaddingTop, v); }},
    {"lineTValue", [](Context&, GliffyText& t, Element v) { return decimal(t.LineTValue, v); }},
    {"linePerpValue",
     [](Context&, GliffyText& t, Element v) { return optDecimal(t.LinePerpValue, v); }},
    {"cardinalityType",
     [](Context&, GliffyText& t, Element v) { return text(t.CardinalityType, v); }},
    {"overflow", [](Context&, GliffyText& t, Element v) { return text(t.Overflow, v); }},
}};

// A text label is always decoded afresh, then given its defaults and
// rewritten for draw.io.
bool textRecord(Context& c, std::unique_ptr<GliffyText>& dst, Element v) {
  if (isNull(v)) {
    dst.reset();
    return true;
  }
  if (v.type() != Type::OBJECT) return false;
  auto fresh = std::make_unique<GliffyText>();
  if (!members(c, *fresh, v, kTextMembers)) return false;
  if (fresh->LineTValue == 0) fresh->LineTValue = 0.5;  // labels sit mid-line unless placed
  fresh->postDeserialize();
  dst = std::move(fresh);
  return true;
}

constexpr Members<GliffyLink, 2> kLinkMembers{{
    {"href", [](Context&, GliffyLink& l, Element v) { return text(l.Href, v); }},
    {"renderIcon", [](Context&, GliffyLink& l, Element v) { return flag(l.RenderIcon, v); }},
}};

constexpr Members<Graphic, 9> kGraphicMembers{{
    {"type", [](Context&, Graphic& g, Element v) { return text(g.Type, v); }},
    {"Text", [](Context& c, Graphic& g, Element v) { return textRecord(c, g.Text, v); }},
    {"Line",
     [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Line, v, kLineMembers); }},
    {"Link",
     [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Link, v, kLinkMembers); }},
    {"Shape",
     [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Shape, v, kShapeMembers); }},
    {"Image",
     [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Image, v, kImageMembers); }},
    {"Svg", [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Svg, v, kSvgMembers); }},
    {"Mindmap",
     [](Context& c, Graphic& g, Element v) { return optRecord(c, g.Mindmap, v, kMindmapMembers); }},
    {"PopupNote", [](Context& c, Graphic& g,
                     Element v) { return optRecord(c, g.PopupNote, v, kPopupNoteMembers); }},
}};

constexpr Members<ConstraintData, 3> kConstraintDataMembers{{
    {"nodeId", [](Context&, ConstraintData& d, Element v) { return idText(d.NodeID, v); }},
    {"px", [](Context&, ConstraintData& d, Element v) { return decimal(d.PX, v); }},
    {"py", [](Context&, ConstraintData& d, Element v) { return decimal(d.PY, v); }},
}};

constexpr Members<Constraint, 3> kConstraintMembers{{
    {"type", [](Context&, Constraint& k, Element v) { return text(k.Type, v); }},
    {"StartPositionConstraint",
     [](Context& c, Constraint& k, Element v) {
       return optRecord(c, k.StartPositionConstraint, v, kConstraintDataMembers);
     }},
    {"EndPositionConstraint",
     [](Context& c, Constraint& k, Element v) {
       return optRecord(c, k.EndPositionConstraint, v, kConstraintDataMembers);
     }},
}};

constexpr Members<Constraints, 3> kConstraintsMembers{{
    {"constraints", [](Context& c, Constraints& k,
                       Element v) { return optRecordList(c, k.List, v, kConstraintMembers); }},
    {"startConstraint",
     [](Context& c, Constraints& k, Element v) {
       return optRecord(c, k.StartConstraint, v, kConstraintMembers);
     }},
    {"endConstraint",
     [](Context& c, Constraints& k, Element v) {
       return optRecord(c, k.EndConstraint, v, kConstraintMembers);
     }},
}};

// The recursion through `children`; simdjson's depth limit bounds it.
bool objectList(Context& c, std::vector<std::unique_ptr<GliffyObject>>& dst, Element v);

constexpr Members<GliffyObject, 14> kObjectMembers{{
    {"x", [](Context&, GliffyObject& o, Element v) { return decimal(o.X, v); }},
    {"y", [](Context&, GliffyObject& o, Element v) { return decimal(o.Y, v); }},
    {"id", [](Context&, GliffyObject& o, Element v) { return idText(o.ID, v); }},
    {"width", [](Context&, GliffyObject& o, Element v) { return decimal(o.Width, v); }},
    {"height", [](Context&, GliffyObject& o, Element v) { return decimal(o.Height, v); }},
    {"rotation", [](Context&, GliffyObject& o, Element v) { return decimal(o.Rotation, v); }},
    {"uid", [](Context&, GliffyObject& o, Element v) { return text(o.UID, v); }},
    {"tid", [](Context&, GliffyObject& o, Element v) { return text(o.TID, v); }},
    {"order", [](Context&, GliffyObject& o, Element v) { return order(o.Order, v); }},
    {"lockshape", [](Context&, GliffyObject& o, Element v) { return flag(o.LockShape, v); }},
    {"layerId", [](Context&, GliffyObject& o, Element v) { return optText(o.LayerID, v); }},
    {"graphic", [](Context& c, GliffyObject& o,
                   Element v) { return optRecord(c, o.graphic, v, kGraphicMembers); }},
    {"children",
     [](Context& c, GliffyObject& o, Element v) { return objectList(c, o.Children, v); }},
    {"constraints", [](Context& c, GliffyObject& o,
                       Element v) { return optRecord(c, o.constraints, v, kConstraintsMembers); }},
}};

// An object is always decoded afresh; its children are complete before its
// own postDeserialize runs. Null leaves no object.
bool object(Context& c, std::unique_ptr<GliffyObject>& dst, Element v) {
  if (isNull(v)) {
    dst.reset();
    return true;
  }
  if (v.type() != Type::OBJECT) return false;
  dst = std::make_unique<GliffyObject>();
  if (!members(c, *dst, v, kObjectMembers)) return false;
  dst->postDeserialize();
  return true;
}

bool objectList(Context& c, std::vector<std::unique_ptr<GliffyObject>>& dst, Element v) {
  if (isNull(v)) {
    dst.clear();
    return true;
  }
  if (v.type() != Type::ARRAY) return false;
  dst.clear();
  for (const Element entry : entriesOf(v)) {
    dst.emplace_back();
    if (!object(c, dst.back(), entry)) return false;
    if (!dst.back()) dst.pop_back();
  }
  return true;
}

constexpr Members<GliffyLayer, 7> kLayerMembers{{
    {"guid", [](Context&, GliffyLayer& l, Element v) { return text(l.GUID, v); }},
    {"order", [](Context&, GliffyLayer& l, Element v) { return integer(l.Order, v); }},
    {"name", [](Context&, GliffyLayer& l, Element v) { return text(l.Name, v); }},
    {"active", [](Context&, GliffyLayer& l, Element v) { return flag(l.Active, v); }},
    {"locked", [](Context&, GliffyLayer& l, Element v) { return flag(l.Locked, v); }},
    {"visible", [](Context&, GliffyLayer& l, Element v) { return flag(l.Visible, v); }},
    {"nodeIndex", [](Context&, GliffyLayer& l, Element v) { return integer(l.NodeIndex, v); }},
}};

constexpr Members<GlobalTextStyles, 2> kGlobalTextStylesMembers{{
    {"size", [](Context&, GlobalTextStyles& g, Element v) { return text(g.Size, v); }},
    {"color", [](Context&, GlobalTextStyles& g, Element v) { return text(g.Color, v); }},
}};

constexpr Members<TextStyles, 1> kTextStylesMembers{{
    {"global", [](Context& c, TextStyles& t,
                  Element v) { return record(c, t.Global, v, kGlobalTextStylesMembers); }},
}};

constexpr Members<Stage, 9> kStageMembers{{
    {"background", [](Context&, Stage& s, Element v) { return colour(s.Background, v); }},
    {"width", [](Context&, Stage& s, Element v) { return decimal(s.Width, v); }},
    {"height", [](Context&, Stage& s, Element v) { return decimal(s.Height, v); }},
    {"autoFit", [](Context&, Stage& s, Element v) { return flag(s.AutoFit, v); }},
    {"gridOn", [](Context&, Stage& s, Element v) { return flag(s.GridOn, v); }},
    {"drawingGuidesOn", [](Context&, Stage& s, Element v) { return flag(s.DrawingGuidesOn, v); }},
    {"objects", [](Context& c, Stage& s, Element v) { return objectList(c, s.Objects, v); }},
    {"layers",
     [](Context& c, Stage& s, Element v) { return optRecordList(c, s.Layers, v, kLayerMembers); }},
    {"textStyles", [](Context& c, Stage& s,
                      Element v) { return record(c, s.textStyles, v, kTextStylesMembers); }},
}};

constexpr Members<GliffyPage, 4> kPageMembers{{
    {"id", [](Context&, GliffyPage& p, Element v) { return text(p.ID, v); }},
    {"title", [](Context&, GliffyPage& p, Element v) { return text(p.Title, v); }},
    {"index", [](Context&, GliffyPage& p, Element v) { return integer(p.Index, v); }},
    {"scene",
     [](Context& c, GliffyPage& p, Element v) { return record(c, p.scene, v, kStageMembers); }},
}};

constexpr Members<Metadata, 1> kMetadataMembers{{
    {"title", [](Context&, Metadata& m, Element v) { return text(m.Title, v); }},
}};

constexpr Members<EmbeddedResource, 3> kResourceMembers{{
    {"id", [](Context&, EmbeddedResource& r, Element v) { return integer(r.ID, v); }},
    {"mimeType", [](Context&, EmbeddedResource& r, Element v) { return text(r.MimeType, v); }},
    {"data", [](Context&, EmbeddedResource& r, Element v) { return text(r.Data, v); }},
}};

constexpr Members<EmbeddedResources, 1> kResourcesMembers{{
    {"resources", [](Context& c, EmbeddedResources& r,
                     Element v) { return recordList(c, r.Resources, v, kResourceMembers); }},
}};

// A "stage" or "pages" member that holds a value names a drawing.
bool drawing(Context& c, Element v) {
  if (!isNull(v)) c.namesDrawing = true;
  return true;
}

constexpr Members<Diagram, 8> kDiagramMembers{{
    {"contentType", [](Context&, Diagram& d, Element v) { return text(d.ContentType, v); }},
    {"version", [](Context&, Diagram& d, Element v) { return text(d.Version, v); }},
    {"title", [](Context&, Diagram& d, Element v) { return text(d.Title, v); }},
    {"defaultPage", [](Context&, Diagram& d, Element v) { return text(d.DefaultPage, v); }},
    {"stage", [](Context& c, Diagram& d,
                 Element v) { return drawing(c, v) && record(c, d.stage, v, kStageMembers); }},
    {"pages", [](Context& c, Diagram& d,
                 Element v) { return drawing(c, v) && recordList(c, d.Pages, v, kPageMembers); }},
    {"metadata",
     [](Context& c, Diagram& d, Element v) { return record(c, d.metadata, v, kMetadataMembers); }},
    {"embeddedResources",
     [](Context& c, Diagram& d, Element v) {
       return record(c, d.embeddedResources, v, kResourcesMembers);
     }},
}};

// The parser reads "-0" as the integer 0, which loses the sign that a
// decimal member keeps; such a text is left to the other decoder. Strings
// may hold the same bytes and are left to it too, which costs only time.
bool mayHoldNegativeZero(std::string_view json) {
  for (size_t at = json.find("-0"); at != std::string_view::npos; at = json.find("-0", at + 2)) {
    const size_t next = at + 2;
    if (next == json.size()) return true;
    const char c = json[next];
    if (!(c >= '0' && c <= '9') && c != '.' && c != 'e' && c != 'E') return true;
  }
  return false;
}

// Small texts reuse one parser per thread; a large one gets its own, so
// that its buffers are given back as soon as it is decoded.
constexpr size_t kReusedParserLimit = 1 << 20;

std::optional<Diagram> decodeWith(simdjson::dom::parser& parser, std::string_view json,
                                  size_t readableAfter) {
  Element root;
  const bool copy = readableAfter < simdjson::SIMDJSON_PADDING;
  if (parser.parse(json.data(), json.size(), copy).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  if (root.type() != Type::OBJECT) return std::nullopt;
  Context context;
  Diagram diagram;
  if (!members(context, diagram, root, kDiagramMembers)) return std::nullopt;
  if (!context.namesDrawing) return std::nullopt;
  return diagram;
}

}  // namespace

std::optional<Diagram> FastDecodeDiagram(std::string_view json, size_t readableAfter) {
  // An empty text is no diagram, and the parser would copy from a null pointer.
  if (json.empty()) return std::nullopt;
  if (mayHoldNegativeZero(json)) return std::nullopt;
  if (json.size() <= kReusedParserLimit) {
    thread_local simdjson::dom::parser parser;
    return decodeWith(parser, json, readableAfter);
  }
  simdjson::dom::parser parser;
  return decodeWith(parser, json, readableAfter);
}

}  // namespace wendlow
