#include "wendlow/models/diagram_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wendlow/base/case_fold.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/base/non_json_hint.h"
#include "wendlow/models/fast_decoder.h"
#include "wendlow/models/record_arena.h"

namespace wendlow {

namespace {

using Kind = JsonReader::Kind;
using Keys = std::span<const std::string_view>;

// Member keys of each record, in the order of the record's members; a
// member's number in its table is its case in the record's switch.
constexpr std::string_view kDiagramKeys[] = {
    "contentType", "version", "title",    "defaultPage",
    "stage",       "pages",   "metadata", "embeddedResources"};
constexpr std::string_view kStageKeys[] = {"background", "width",  "height",
                                           "autoFit",    "gridOn", "drawingGuidesOn",
                                           "objects",    "layers", "textStyles"};
constexpr std::string_view kPageKeys[] = {"id", "title", "index", "scene"};
constexpr std::string_view kMetadataKeys[] = {"title"};
constexpr std::string_view kTextStylesKeys[] = {"global"};
constexpr std::string_view kGlobalTextStylesKeys[] = {"size", "color"};
constexpr std::string_view kLayerKeys[] = {"guid",   "order",   "name",     "active",
                                           "locked", "visible", "nodeIndex"};
constexpr std::string_view kObjectKeys[] = {
    "x",   "y",     "id",        "width",   "height",  "rotation", "uid",
    "tid", "order", "lockshape", "layerId", "graphic", "children", "constraints"};
constexpr std::string_view kGraphicKeys[] = {"type",  "Text", "Line",    "Link",     "Shape",
                                             "Image", "Svg",  "Mindmap", "PopupNote"};
// The stroke and fill members first, then the shape's own, then (for the
// shapes that have one) the payload's extra member.
constexpr std::string_view kShapeKeys[] = {"strokeWidth", "strokeColor", "fillColor",  "dashStyle",
                                           "tid",         "gradient",    "dropShadow", "state",
                                           "shadowX",     "shadowY",     "opacity"};
constexpr size_t kShapeMembers = std::size(kShapeKeys);
constexpr std::string_view kImageKeys[] = {"strokeWidth", "strokeColor", "fillColor",  "dashStyle",
                                           "tid",         "gradient",    "dropShadow", "state",
                                           "shadowX",     "shadowY",     "opacity",    "url"};
constexpr std::string_view kSvgKeys[] = {
    "strokeWidth", "strokeColor", "fillColor", "dashStyle", "tid",     "gradient",
    "dropShadow",  "state",       "shadowX",   "shadowY",   "opacity", "embeddedResourceId"};
constexpr std::string_view kPopupNoteKeys[] = {
    "strokeWidth", "strokeColor", "fillColor", "dashStyle", "tid",     "gradient",
    "dropShadow",  "state",       "shadowX",   "shadowY",   "opacity", "text"};
constexpr std::string_view kLineKeys[] = {"strokeWidth",       "strokeColor",  "fillColor",
                                          "dashStyle",         "startArrow",   "endArrow",
                                          "interpolationType", "cornerRadius", "controlPath"};
constexpr std::string_view kTextKeys[] = {
    "html",          "valign",     "vposition",  "hposition",     "paddingLeft",     "paddingRight",
    "paddingBottom", "paddingTop", "lineTValue", "linePerpValue", "cardinalityType", "overflow"};
constexpr std::string_view kLinkKeys[] = {"href", "renderIcon"};
constexpr std::string_view kConstraintsKeys[] = {"constraints", "startConstraint", "endConstraint"};
constexpr std::string_view kConstraintKeys[] = {"type", "StartPositionConstraint",
                                                "EndPositionConstraint"};
constexpr std::string_view kConstraintDataKeys[] = {"nodeId", "px", "py"};
constexpr std::string_view kResourcesKeys[] = {"resources"};
constexpr std::string_view kResourceKeys[] = {"id", "mimeType", "data"};

// Exact match first, then without regard to case; -1 when nothing matches.
int matchKey(std::string_view key, Keys keys) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<int>(i);
  for (size_t i = 0; i < keys.size(); ++i)
    if (equalFold(keys[i], key)) return static_cast<int>(i);
  return -1;
}

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    case Kind::String: return "a string";
    case Kind::Number: return "a number";
    case Kind::True: return "true";
    case Kind::False: return "false";
    case Kind::Null: return "null";
  }
  return "a value";
}

// Whether a number text that the float parser found out of range is too
// large (rather than too close to zero): its leading digit's decimal
// exponent is not negative.
bool overflows(std::string_view s) {
  size_t i = s[0] == '-' ? 1 : 0;
  int64_t lead = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  for (size_t k = intStart; k < i; ++k) {
    if (s[k] != '0') {
      lead = static_cast<int64_t>(i - k) - 1;
      found = true;
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (!found && s[i] != '0') {
        lead = -static_cast<int64_t>(i - fracStart) - 1;
        found = true;
      }
      ++i;
    }
  }
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    // Saturate: any exponent beyond this range decides alone.
    for (; i < s.size(); ++i)
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    if (negative) exp = -exp;
  }
  return lead + exp >= 0;
}

// Parses a JSON number text (already validated). Too large gives an
// infinity and false; too close to zero gives a signed zero.
bool parseDouble(std::string_view s, double& out) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc()) {
    out = v;
    return true;
  }
  const bool negative = s[0] == '-';
  if (overflows(s)) {
    out = negative ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    return false;
  }
  out = negative ? -0.0 : 0.0;
  return true;
}

// A long number text is cut in error messages.
std::string shortened(std::string_view text) {
  if (text.size() <= 40) return std::string(text);
  return std::string(text.substr(0, 37)) + "...";
}

// A document's own key as an error path shows it: control bytes escaped, so
// that the message stays one line wherever it is logged, and a long key cut
// at a character boundary.
std::string printableKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789abcdef";
  constexpr size_t kMax = 40;
  size_t end = key.size();
  if (end > kMax) {
    end = kMax - 3;
    while (end > 0 && (static_cast<unsigned char>(key[end]) & 0xC0) == 0x80) --end;
  }
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (end < key.size()) out += "...";
  return out;
}

constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

// One step of the path to a failing value: a member key or a list index.
struct PathSegment {
  std::string_view key;
  size_t index = kNoIndex;
};

// Decodes in one pass from the text into the records. Every step returns
// false on failure after recording the innermost message; each enclosing
// step then adds its path segment on the way out, so the happy path builds
// no path at all. The steps on the recursion through `children` keep no
// Result values and no strings in their frames, which keeps deep documents
// well inside a thread's stack.
class Decoder {
 public:
  explicit Decoder(std::string_view json) : json_(json), reader_(json) {}

  Result<Diagram> run();

 private:
  // Reader steps turned into flags.
  bool peek(Kind& kind);
  bool beginObject();
  bool beginArray();
  int nextMember();  // 1: a member follows (key in key_), 0: end, -1: error
  int nextElement();
  bool readNull();
  bool skip();
  template <class T>
  bool check(const Result<T>& r);

  // Failure recording.
  bool keep(const Error& error);
  bool faultAt(std::string message, size_t offset);
  bool typeError(std::string_view expected, Kind found, size_t offset);
  bool at(std::string_view key);
  bool atIndex(size_t index);

  // Member kinds.
  bool text(std::string& dst);
  bool text(RecordText& dst);
  bool colour(std::string& dst);  // text; six hex digits get a "#"
  bool colour(RecordText& dst);
  bool optText(std::optional<RecordText>& dst);
  bool labelHTML(RecordText& dst);
  bool decimal(double& dst);
  bool optDecimal(std::optional<double>& dst);
  bool integer(int64_t& dst);
  bool optInteger(std::optional<int64_t>& dst);
  bool flag(bool& dst);
  bool idText(RecordText& dst);
  bool anyNumber(std::optional<double>& dst);
  bool order(OrderValue& dst);
  bool numberValue(double& dst, size_t offset);
  bool integerValue(int64_t& dst, size_t offset);
  // A number member read by `value`, or null: null leaves a plain member
  // unchanged and makes an optional one absent.
  template <class T, class Read>
  bool numberOrNull(T& dst, const char* expected, Read value);

  // Records: `Fn(T&, int member)` decodes one known member.
  template <class T>
  using MemberFn = bool (Decoder::*)(T&, int);
  template <class T>
  bool members(T& rec, Keys keys, MemberFn<T> fn);
  template <class T>
  bool record(T& dst, Keys keys, MemberFn<T> fn);
  template <class T>
  bool optRecord(RecordPtr<T>& dst, Keys keys, MemberFn<T> fn);
  // A list of optional records; null entries are dropped.
  template <class List, class T>
  bool optRecordList(List& dst, Keys keys, MemberFn<T> fn);
  // A list of records; a null entry is a record with its defaults.
  template <class T>
  bool recordList(std::vector<T>& dst, Keys keys, MemberFn<T> fn);

  bool diagramMember(Diagram& d, int m);
  bool stageMember(Stage& s, int m);
  bool pageMember(GliffyPage& p, int m);
  bool metadataMember(Metadata& m, int member);
  bool textStylesMember(TextStyles& t, int m);
  bool globalTextStylesMember(GlobalTextStyles& g, int m);
  bool layerMember(GliffyLayer& l, int m);
  bool graphicMember(Graphic& g, int m);
  bool shapeMember(GliffyShape& s, int m);
  bool imageMember(GliffyImage& s, int m);
  bool svgMember(GliffySvg& s, int m);
  bool mindmapMember(GliffyMindmap& s, int m);
  bool popupNoteMember(GliffyPopupNote& s, int m);
  bool lineMember(GliffyLine& l, int m);
  bool textMember(GliffyText& t, int m);
  bool linkMember(GliffyLink& l, int m);
  bool constraintsMember(Constraints& c, int m);
  bool constraintMember(Constraint& c, int m);
  bool constraintDataMember(ConstraintData& c, int m);
  bool resourcesMember(EmbeddedResources& r, int m);
  bool resourceMember(EmbeddedResource& r, int m);
  bool controlPath(RecordList<RecordList<double>>& dst);
  bool decimalList(RecordList<double>& dst);
  bool textRecord(RecordPtr<GliffyText>& dst);

  // The recursion through `children`.
  template <class List>
  bool objectList(List& dst);
  bool object(RecordPtr<GliffyObject>& dst);
  bool objectMember(GliffyObject& o, int m);

  // The top level.
  bool diagram(Diagram& d);
  bool drawingMember();
  std::string message() const;

  std::string_view json_;
  JsonReader reader_;
  std::string key_;   // the key of the member being matched
  std::string text_;  // a record text being read, before it is copied
  std::string html_;  // the HTML of the label being read, until it is rewritten
  std::string error_;
  std::optional<TextPosition> errorPosition_;
  ErrorKind errorKind_ = ErrorKind::Decoding;
  bool namesDrawing_ = false;      // a "stage" or "pages" member holds a value
  std::vector<PathSegment> path_;  // innermost first
  std::string unknownKey_;         // a failing member that no record knows
};

template <class T>
bool Decoder::check(const Result<T>& r) {
  if (r) return true;
  return keep(r.error());
}

bool Decoder::keep(const Error& error) {
  error_ = error.message;
  errorPosition_ = error.position;
  return false;
}

bool Decoder::faultAt(std::string message, size_t offset) {
  return keep(reader_.faultAt(std::move(message), offset));
}

[[gnu::noinline]] bool Decoder::peek(Kind& kind) {
  auto r = reader_.peekKind();
  if (!check(r)) return false;
  kind = *r;
  return true;
}

[[gnu::noinline]] bool Decoder::beginObject() { return check(reader_.beginObject()); }
[[gnu::noinline]] bool Decoder::beginArray() { return check(reader_.beginArray()); }
[[gnu::noinline]] bool Decoder::readNull() { return check(reader_.readNull()); }
[[gnu::noinline]] bool Decoder::skip() { return check(reader_.skipValue()); }

[[gnu::noinline]] int Decoder::nextMember() {
  auto r = reader_.nextMember(key_);
  if (!check(r)) return -1;
  return *r ? 1 : 0;
}

[[gnu::noinline]] int Decoder::nextElement() {
  auto r = reader_.nextElement();
  if (!check(r)) return -1;
  return *r ? 1 : 0;
}

[[gnu::noinline]] bool Decoder::typeError(std::string_view expected, Kind found, size_t offset) {
  // The kind is judged by the value's first byte alone, so a value that is
  // not even JSON ("tx", "-", an unterminated string) reports that instead.
  if (!skip()) return false;
  std::string message = "expected ";
  message += expected;
  message += ", found ";
  message += kindName(found);
  return faultAt(std::move(message), offset);
}

bool Decoder::at(std::string_view key) {
  path_.push_back({key});
  return false;
}

bool Decoder::atIndex(size_t index) {
  path_.push_back({{}, index});
  return false;
}

// --- Member kinds ---------------------------------------------------------

bool Decoder::text(std::string& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::String) return check(reader_.readString(dst));
  if (kind == Kind::Null) return readNull();
  return typeError("a string", kind, reader_.offset());
}

bool Decoder::text(RecordText& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::String) {
    if (!check(reader_.readString(text_))) return false;
    dst.assign(text_);
    return true;
  }
  if (kind == Kind::Null) return readNull();
  return typeError("a string", kind, reader_.offset());
}

// A label's HTML is rewritten as soon as its label is read, so what the
// document wrote is kept only until then.
bool Decoder::labelHTML(RecordText& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::String) {
    if (!check(reader_.readString(html_))) return false;
    dst = RecordText::Outliving(html_);
    return true;
  }
  if (kind == Kind::Null) return readNull();
  return typeError("a string", kind, reader_.offset());
}

// Gliffy draws a colour written as six hex digits without "#"; draw.io
// reads it only with the "#", so it is put in front (letter case kept).
bool isBareHexColour(std::string_view s) {
  auto hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  return s.size() == 6 && std::all_of(s.begin(), s.end(), hex);
}

bool Decoder::colour(std::string& dst) {
  if (!text(dst)) return false;
  if (isBareHexColour(dst)) dst.insert(0, 1, '#');
  return true;
}

bool Decoder::colour(RecordText& dst) {
  if (!text(dst)) return false;
  if (isBareHexColour(dst)) dst.assign("#" + dst.str());
  return true;
}

bool Decoder::optText(std::optional<RecordText>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::String) {
    if (!check(reader_.readString(text_))) return false;
    dst.emplace(text_);
    return true;
  }
  if (kind == Kind::Null) {
    dst.reset();
    return readNull();
  }
  return typeError("a string", kind, reader_.offset());
}

bool Decoder::numberValue(double& dst, size_t offset) {
  auto token = reader_.readNumberText();
  if (!check(token)) return false;
  if (!parseDouble(*token, dst)) {
    return faultAt("number " + shortened(*token) + " is out of range of a 64-bit float", offset);
  }
  return true;
}

bool Decoder::integerValue(int64_t& dst, size_t offset) {
  auto token = reader_.readNumberText();
  if (!check(token)) return false;
  const std::string_view s = *token;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) {
    return faultAt("expected an integer, found the number " + shortened(s), offset);
  }
  dst = v;
  return true;
}

template <class T, class Read>
bool Decoder::numberOrNull(T& dst, const char* expected, Read value) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Number) {
    if constexpr (requires { dst.emplace(); }) {
      return (this->*value)(dst.emplace(), reader_.offset());
    } else {
      return (this->*value)(dst, reader_.offset());
    }
  }
  if (kind == Kind::Null) {
    if constexpr (requires { dst.reset(); }) dst.reset();
    return readNull();
  }
  return typeError(expected, kind, reader_.offset());
}

bool Decoder::decimal(double& dst) { return numberOrNull(dst, "a number", &Decoder::numberValue); }

bool Decoder::optDecimal(std::optional<double>& dst) {
  return numberOrNull(dst, "a number", &Decoder::numberValue);
}

bool Decoder::integer(int64_t& dst) {
  return numberOrNull(dst, "an integer", &Decoder::integerValue);
}

bool Decoder::optInteger(std::optional<int64_t>& dst) {
  return numberOrNull(dst, "an integer", &Decoder::integerValue);
}

bool Decoder::flag(bool& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::True || kind == Kind::False) {
    auto r = reader_.readBool();
    if (!check(r)) return false;
    dst = *r;
    return true;
  }
  if (kind == Kind::Null) return readNull();
  return typeError("true or false", kind, reader_.offset());
}

// Documents write object and node ids as strings or as numbers; a number
// is kept as written so that "19" and 19 name the same object.
bool Decoder::idText(RecordText& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::String) return text(dst);
  if (kind == Kind::Number) {
    auto token = reader_.readNumberText();
    if (!check(token)) return false;
    dst.assign(*token);
    return true;
  }
  if (kind == Kind::Null) return readNull();
  return typeError("a string or a number", kind, reader_.offset());
}

// Only the presence of a corner radius counts, so any number is taken,
// even one beyond the float range.
bool Decoder::anyNumber(std::optional<double>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Number) {
    auto token = reader_.readNumberText();
    if (!check(token)) return false;
    parseDouble(*token, dst.emplace());
    return true;
  }
  if (kind == Kind::Null) {
    dst.reset();
    return readNull();
  }
  return typeError("a number", kind, reader_.offset());
}

// The order keeps the document's own spelling: a string's content, a
// number's text as written, null as empty, and any other value's JSON text
// with double quotes trimmed from its ends.
bool Decoder::order(OrderValue& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  switch (kind) {
    case Kind::String: return text(dst.text);
    case Kind::Number: {
      auto token = reader_.readNumberText();
      if (!check(token)) return false;
      dst.text.assign(*token);
      return true;
    }
    case Kind::Null: dst.text.clear(); return readNull();
    default: {
      auto raw = reader_.skipValue();
      if (!check(raw)) return false;
      std::string_view s = *raw;
      while (!s.empty() && s.front() == '"') s.remove_prefix(1);
      while (!s.empty() && s.back() == '"') s.remove_suffix(1);
      dst.text.assign(s);
      return true;
    }
  }
}

// --- Records --------------------------------------------------------------

// Decodes the members of the object at the reader into `rec`.
template <class T>
bool Decoder::members(T& rec, Keys keys, MemberFn<T> fn) {
  if (!beginObject()) return false;
  for (;;) {
    const int more = nextMember();
    if (more < 0) return false;
    if (more == 0) return true;
    const int m = matchKey(key_, keys);
    if (m < 0) {
      if (!skip()) {
        unknownKey_ = printableKey(key_);
        return at(unknownKey_);
      }
      continue;
    }
    if (!(this->*fn)(rec, m)) return at(keys[m]);
  }
}

template <class T>
bool Decoder::record(T& dst, Keys keys, MemberFn<T> fn) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Object) return members(dst, keys, fn);
  if (kind == Kind::Null) return readNull();
  return typeError("an object", kind, reader_.offset());
}

// A record already present is decoded into, so a repeated member only
// overrides the members it names.
template <class T>
bool Decoder::optRecord(RecordPtr<T>& dst, Keys keys, MemberFn<T> fn) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Object) {
    if (!dst) dst = std::make_unique<T>();
    return members(*dst, keys, fn);
  }
  if (kind == Kind::Null) {
    dst.reset();
    return readNull();
  }
  return typeError("an object", kind, reader_.offset());
}

template <class List, class T>
bool Decoder::optRecordList(List& dst, Keys keys, MemberFn<T> fn) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull();
  }
  if (kind != Kind::Array) return typeError("an array", kind, reader_.offset());
  dst.clear();
  if (!beginArray()) return false;
  for (size_t i = 0;; ++i) {
    const int more = nextElement();
    if (more < 0) return false;
    if (more == 0) return true;
    if (!peek(kind)) return atIndex(i);
    if (kind == Kind::Null) {
      if (!readNull()) return atIndex(i);
      continue;
    }
    if (kind != Kind::Object) {
      typeError("an object", kind, reader_.offset());
      return atIndex(i);
    }
    auto entry = std::make_unique<T>();
    if (!members(*entry, keys, fn)) return atIndex(i);
    dst.push_back(std::move(entry));
  }
}

template <class T>
bool Decoder::recordList(std::vector<T>& dst, Keys keys, MemberFn<T> fn) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull();
  }
  if (kind != Kind::Array) return typeError("an array", kind, reader_.offset());
  dst.clear();
  if (!beginArray()) return false;
  for (size_t i = 0;; ++i) {
    const int more = nextElement();
    if (more < 0) return false;
    if (more == 0) return true;
    if (!record(dst.emplace_back(), keys, fn)) return atIndex(i);
  }
}

bool Decoder::decimalList(RecordList<double>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull();
  }
  if (kind != Kind::Array) return typeError("an array", kind, reader_.offset());
  dst.clear();
  if (!beginArray()) return false;
  for (size_t i = 0;; ++i) {
    const int more = nextElement();
    if (more < 0) return false;
    if (more == 0) return true;
    if (!decimal(dst.emplace_back())) return atIndex(i);
  }
}

bool Decoder::controlPath(RecordList<RecordList<double>>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull();
  }
  if (kind != Kind::Array) return typeError("an array", kind, reader_.offset());
  dst.clear();
  if (!beginArray()) return false;
  for (size_t i = 0;; ++i) {
    const int more = nextElement();
    if (more < 0) return false;
    if (more == 0) return true;
    if (!decimalList(dst.emplace_back())) return atIndex(i);
  }
}

bool Decoder::diagramMember(Diagram& d, int m) {
  switch (m) {
    case 0: return text(d.ContentType);
    case 1: return text(d.Version);
    case 2: return text(d.Title);
    case 3: return text(d.DefaultPage);
    case 4: return drawingMember() && record(d.stage, kStageKeys, &Decoder::stageMember);
    case 5: return drawingMember() && recordList(d.Pages, kPageKeys, &Decoder::pageMember);
    case 6: return record(d.metadata, kMetadataKeys, &Decoder::metadataMember);
    default: return record(d.embeddedResources, kResourcesKeys, &Decoder::resourcesMember);
  }
}

bool Decoder::stageMember(Stage& s, int m) {
  switch (m) {
    case 0: return colour(s.Background);
    case 1: return decimal(s.Width);
    case 2: return decimal(s.Height);
    case 3: return flag(s.AutoFit);
    case 4: return flag(s.GridOn);
    case 5: return flag(s.DrawingGuidesOn);
    case 6: return objectList(s.Objects);
    case 7: return optRecordList(s.Layers, kLayerKeys, &Decoder::layerMember);
    default: return record(s.textStyles, kTextStylesKeys, &Decoder::textStylesMember);
  }
}

bool Decoder::pageMember(GliffyPage& p, int m) {
  switch (m) {
    case 0: return text(p.ID);
    case 1: return text(p.Title);
    case 2: return integer(p.Index);
    default: return record(p.scene, kStageKeys, &Decoder::stageMember);
  }
}

bool Decoder::metadataMember(Metadata& m, int) { return text(m.Title); }

bool Decoder::textStylesMember(TextStyles& t, int) {
  return record(t.Global, kGlobalTextStylesKeys, &Decoder::globalTextStylesMember);
}

bool Decoder::globalTextStylesMember(GlobalTextStyles& g, int m) {
  return text(m == 0 ? g.Size : g.Color);
}

bool Decoder::layerMember(GliffyLayer& l, int m) {
  switch (m) {
    case 0: return text(l.GUID);
    case 1: return integer(l.Order);
    case 2: return text(l.Name);
    case 3: return flag(l.Active);
    case 4: return flag(l.Locked);
    case 5: return flag(l.Visible);
    default: return integer(l.NodeIndex);
  }
}

bool Decoder::graphicMember(Graphic& g, int m) {
  switch (m) {
    case 0: return text(g.Type);
    case 1: return textRecord(g.slot<GliffyText>());
    case 2: return optRecord(g.slot<GliffyLine>(), kLineKeys, &Decoder::lineMember);
    case 3: return optRecord(g.slot<GliffyLink>(), kLinkKeys, &Decoder::linkMember);
    case 4: return optRecord(g.slot<GliffyShape>(), kShapeKeys, &Decoder::shapeMember);
    case 5: return optRecord(g.slot<GliffyImage>(), kImageKeys, &Decoder::imageMember);
    case 6: return optRecord(g.slot<GliffySvg>(), kSvgKeys, &Decoder::svgMember);
    case 7: return optRecord(g.slot<GliffyMindmap>(), kShapeKeys, &Decoder::mindmapMember);
    default: return optRecord(g.slot<GliffyPopupNote>(), kPopupNoteKeys, &Decoder::popupNoteMember);
  }
}

bool Decoder::shapeMember(GliffyShape& s, int m) {
  switch (m) {
    case 0: return decimal(s.StrokeWidth);
    case 1: return colour(s.StrokeColor);
    case 2: return colour(s.FillColor);
    case 3: return text(s.DashStyle);
    case 4: return text(s.TID);
    case 5: return flag(s.Gradient);
    case 6: return flag(s.DropShadow);
    case 7: return integer(s.State);
    case 8: return decimal(s.ShadowX);
    case 9: return decimal(s.ShadowY);
    default: return decimal(s.Opacity);
  }
}

bool Decoder::imageMember(GliffyImage& s, int m) {
  return m < static_cast<int>(kShapeMembers) ? shapeMember(s, m) : text(s.URL);
}

bool Decoder::svgMember(GliffySvg& s, int m) {
  return m < static_cast<int>(kShapeMembers) ? shapeMember(s, m) : optInteger(s.EmbeddedResourceID);
}

bool Decoder::mindmapMember(GliffyMindmap& s, int m) { return shapeMember(s, m); }

bool Decoder::popupNoteMember(GliffyPopupNote& s, int m) {
  return m < static_cast<int>(kShapeMembers) ? shapeMember(s, m) : text(s.Text);
}

bool Decoder::lineMember(GliffyLine& l, int m) {
  switch (m) {
    case 0: return decimal(l.StrokeWidth);
    case 1: return colour(l.StrokeColor);
    case 2: return colour(l.FillColor);
    case 3: return text(l.DashStyle);
    case 4: return optInteger(l.StartArrow);
    case 5: return optInteger(l.EndArrow);
    case 6: return text(l.Interpolation);
    case 7: return anyNumber(l.CornerRadius);
    default: return controlPath(l.ControlPath);
  }
}

bool Decoder::textMember(GliffyText& t, int m) {
  switch (m) {
    case 0: return labelHTML(t.HTML);
    case 1: return text(t.Valign);
    case 2: return text(t.VPosition);
    case 3: return text(t.HPosition);
    case 4: return integer(t.PaddingLeft);
    case 5: return integer(t.PaddingRight);
    case 6: return integer(t.PaddingBottom);
    case 7: return integer(t.PaddingTop);
    case 8: return decimal(t.LineTValue);
    case 9: return optDecimal(t.LinePerpValue);
    case 10: return text(t.CardinalityType);
    default: return text(t.Overflow);
  }
}

// A text label is always decoded afresh, then given its defaults and
// rewritten for draw.io.
bool Decoder::textRecord(RecordPtr<GliffyText>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.reset();
    return readNull();
  }
  if (kind != Kind::Object) return typeError("an object", kind, reader_.offset());
  auto fresh = std::make_unique<GliffyText>();
  if (!members(*fresh, kTextKeys, &Decoder::textMember)) return false;
  if (fresh->LineTValue == 0) fresh->LineTValue = 0.5;  // labels sit mid-line unless placed
  fresh->postDeserialize();
  dst = std::move(fresh);
  return true;
}

bool Decoder::linkMember(GliffyLink& l, int m) {
  return m == 0 ? text(l.Href) : flag(l.RenderIcon);
}

bool Decoder::constraintsMember(Constraints& c, int m) {
  switch (m) {
    case 0: return optRecordList(c.List, kConstraintKeys, &Decoder::constraintMember);
    case 1: return optRecord(c.StartConstraint, kConstraintKeys, &Decoder::constraintMember);
    default: return optRecord(c.EndConstraint, kConstraintKeys, &Decoder::constraintMember);
  }
}

bool Decoder::constraintMember(Constraint& c, int m) {
  switch (m) {
    case 0: return text(c.Type);
    case 1:
      return optRecord(c.StartPositionConstraint, kConstraintDataKeys,
                       &Decoder::constraintDataMember);
    default:
      return optRecord(c.EndPositionConstraint, kConstraintDataKeys,
                       &Decoder::constraintDataMember);
  }
}

bool Decoder::constraintDataMember(ConstraintData& c, int m) {
  switch (m) {
    case 0: return idText(c.NodeID);
    case 1: return decimal(c.PX);
    default: return decimal(c.PY);
  }
}

bool Decoder::resourcesMember(EmbeddedResources& r, int) {
  return recordList(r.Resources, kResourceKeys, &Decoder::resourceMember);
}

bool Decoder::resourceMember(EmbeddedResource& r, int m) {
  switch (m) {
    case 0: return integer(r.ID);
    case 1: return text(r.MimeType);
    default: return text(r.Data);
  }
}

// --- Objects --------------------------------------------------------------

template <class List>
bool Decoder::objectList(List& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull();
  }
  if (kind != Kind::Array) return typeError("an array", kind, reader_.offset());
  dst.clear();
  if (!beginArray()) return false;
  for (size_t i = 0;; ++i) {
    const int more = nextElement();
    if (more < 0) return false;
    if (more == 0) return true;
    dst.emplace_back();
    if (!object(dst.back())) return atIndex(i);
    // A null entry leaves no object behind.
    if (!dst.back()) dst.pop_back();
  }
}

// An object is always decoded afresh; its children are complete (each run
// through this same step) before its own postDeserialize runs.
bool Decoder::object(RecordPtr<GliffyObject>& dst) {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind == Kind::Null) {
    dst.reset();
    return readNull();
  }
  if (kind != Kind::Object) return typeError("an object", kind, reader_.offset());
  dst = std::make_unique<GliffyObject>();
  if (!beginObject()) return false;
  for (;;) {
    const int more = nextMember();
    if (more < 0) return false;
    if (more == 0) break;
    const int m = matchKey(key_, kObjectKeys);
    if (m < 0) {
      if (!skip()) {
        unknownKey_ = printableKey(key_);
        return at(unknownKey_);
      }
      continue;
    }
    if (!objectMember(*dst, m)) return at(kObjectKeys[m]);
  }
  dst->postDeserialize();
  return true;
}

bool Decoder::objectMember(GliffyObject& o, int m) {
  switch (m) {
    case 0: return decimal(o.X);
    case 1: return decimal(o.Y);
    case 2: return idText(o.ID);
    case 3: return decimal(o.Width);
    case 4: return decimal(o.Height);
    case 5: return decimal(o.Rotation);
    case 6: return text(o.UID);
    case 7: return text(o.TID);
    case 8: return order(o.Order);
    case 9: return flag(o.LockShape);
    case 10: return optText(o.LayerID);
    case 11: return optRecord(o.graphic, kGraphicKeys, &Decoder::graphicMember);
    case 12: return objectList(o.Children);
    default: return optRecord(o.constraints, kConstraintsKeys, &Decoder::constraintsMember);
  }
}

// --- Entry ----------------------------------------------------------------

std::string Decoder::message() const {
  // Steps from the outermost, each key with the list indexes after it.
  std::vector<std::string> steps;
  for (auto seg = path_.rbegin(); seg != path_.rend(); ++seg) {
    if (seg->index == kNoIndex) {
      steps.emplace_back(seg->key);
      continue;
    }
    if (steps.empty()) steps.emplace_back();
    steps.back() += '[' + std::to_string(seg->index) + ']';
  }
  if (steps.empty()) return error_;
  // A path through thousands of nested objects is cut in its middle.
  constexpr size_t kKeep = 6;
  std::string out;
  for (size_t k = 0; k < steps.size(); ++k) {
    const bool cut = steps.size() > 2 * kKeep + 1 && k >= kKeep && k < steps.size() - kKeep;
    if (cut && k != kKeep) continue;
    if (k > 0) out += '.';
    out += cut ? "(" + std::to_string(steps.size() - 2 * kKeep) + " more)" : steps[k];
  }
  return out + ": " + error_;
}

// Counts a "stage" or "pages" member that holds a value; null names nothing.
bool Decoder::drawingMember() {
  Kind kind;
  if (!peek(kind)) return false;
  if (kind != Kind::Null) namesDrawing_ = true;
  return true;
}

// The whole text: one object (or null) and nothing after it, which must name
// a drawing. JSON of any other kind of document would otherwise convert to
// an empty diagram and pass for a success.
bool Decoder::diagram(Diagram& d) {
  Kind kind;
  if (!peek(kind)) {
    // The text does not even begin like JSON: say what it looks like.
    if (std::string_view hint = describeNonJson(json_); !hint.empty()) {
      error_ += "; ";
      error_ += hint;
    }
    return false;
  }
  bool ok;
  if (kind == Kind::Object)
    ok = members(d, kDiagramKeys, &Decoder::diagramMember);
  else if (kind == Kind::Null)
    ok = readNull();
  else
    ok = typeError("an object", kind, reader_.offset());
  if (!ok || !check(reader_.expectEnd())) return false;
  if (!namesDrawing_) {
    error_ = R"(not a Gliffy diagram: it has neither "stage" nor "pages")";
    errorPosition_.reset();
    errorKind_ = ErrorKind::NotADiagram;
    return false;
  }
  return true;
}

Result<Diagram> Decoder::run() {
  // The records go with the diagram, or with the scope on an error.
  const RecordArena::Scope records;
  Diagram d;
  d.records = RecordArena::HoldCurrent();
  if (!diagram(d)) return std::unexpected(Error{message(), errorKind_, errorPosition_});
  return d;
}

}  // namespace

// The common document goes through the fast path; anything it does not
// take, errors included, is decoded here step by step. Each attempt keeps
// its records in an arena of its own, so that what a failed attempt built
// is given back with it.
Result<Diagram> DecodeDiagram(std::string_view json, size_t readableAfter, TextLifetime lifetime) {
  if (auto fast = FastDecodeDiagram(json, readableAfter, lifetime)) return std::move(*fast);
  return Decoder(json).run();
}

Result<Diagram> DecodeDiagramStepByStep(std::string_view json) { return Decoder(json).run(); }

}  // namespace wendlow
