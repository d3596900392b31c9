#include "wendlow/models/fast_decoder.h"

#include <simdjson.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "wendlow/base/case_fold.h"
#include "wendlow/base/json_number.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/base/utf8.h"
#include "wendlow/models/deferred_objects.h"
#include "wendlow/models/json_tokens.h"
#include "wendlow/models/member_key_index.h"
#include "wendlow/models/parallel_decoder.h"
#include "wendlow/models/record_arena.h"

namespace wendlow {

namespace {

using Value = JsonTokens;
using Kind = JsonKind;

// Nesting the fast path takes; anything deeper is the other decoder's, which
// keeps the recursion here far inside any thread's stack.
constexpr int kMaxDepth = 1000;

// Carried through one decode: whether the document names a drawing, the
// nesting reached, room for a key that needs unescaping, and room for the
// HTML of the label being read. With a sink, the scenes' objects are handed
// to it undecoded, placed by their offsets from `held`.
struct Context {
  bool namesDrawing = false;
  int depth = 0;
  std::string key;
  std::string html;
  // The text read: a padded copy or the text itself.
  const char* held = nullptr;
  // Set when the text outlives the records: where `held` lies in it, for
  // records' texts without escapes to point at instead of holding copies.
  const char* original = nullptr;
  DeferredObjectsSink* sink = nullptr;
};

// One nesting level for as long as it lives; `ok` is false past kMaxDepth.
class Level {
 public:
  explicit Level(Context& c) : c_(c) { ok = ++c_.depth <= kMaxDepth; }
  ~Level() { --c_.depth; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  bool ok;

 private:
  Context& c_;
};

// One member of a record: its key and how its value is read. Every reader
// consumes the value and returns false for a value it does not take, which
// hands the whole text to the step-by-step decoder.
template <class T>
struct Member {
  std::string_view key;
  bool (*read)(Context&, T&, Value&) = nullptr;
};

// A record's members in table order, with their keys indexed for matching.
template <class T, size_t N>
struct Members {
  struct FromArray {};
  constexpr Members(const Member<T> (&list)[N]) : Members(FromArray{}, std::to_array(list)) {}
  constexpr Members(FromArray, const std::array<Member<T>, N>& list)
      : entries(list), index(keysOf(list)) {}

  const Member<T>* begin() const { return entries.data(); }
  const Member<T>* end() const { return entries.data() + N; }

  std::array<Member<T>, N> entries;
  MemberKeyIndex<N> index;

 private:
  static constexpr std::array<std::string_view, N> keysOf(const std::array<Member<T>, N>& list) {
    std::array<std::string_view, N> keys{};
    for (size_t i = 0; i < N; ++i) keys[i] = list[i].key;
    return keys;
  }
};

// --- Strings ----------------------------------------------------------------
// The first stage has checked that the text is well-formed UTF-8 and found
// where each string ends; the escapes are read here, as the step-by-step reader
// reads them, straight into the record's string.

// The first byte at or after `p` that a string does not copy as it is. The
// text is padded past its end, so whole blocks are read.
const unsigned char* nextSpecialByte(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    if (const int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(mask);
  }
#else
  // Bytes copied as they are: all but '"', '\\' and the control bytes
  // (non-ASCII bytes were checked as UTF-8 by the first stage).
  static constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x100; ++c) t[c] = c != '"' && c != '\\';
    return t;
  }();
  while (kPlainByte[*p]) ++p;
  return p;
#endif
}

// The four hex digits at p, or -1.
int32_t hex4(const unsigned char* p) {
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hexDigitValue(p[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The code point of the \u escape at `p`, which moves past what it
// reads: a surrogate pair combines (otherwise the next escape is read on its
// own) and a lone surrogate reads as U+FFFD. -1 for a malformed escape.
int32_t readUnicodeEscape(const unsigned char*& p) {
  int32_t cp = hex4(p + 2);
  if (cp < 0) return -1;
  p += 6;
  if (cp >= 0xD800 && cp < 0xDC00) {
    const int32_t lo = p[0] == '\\' && p[1] == 'u' ? hex4(p + 2) : -1;
    if (lo >= 0xDC00 && lo < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      p += 6;
    } else {
      cp = 0xFFFD;
    }
  } else if (cp >= 0xDC00 && cp < 0xE000) {
    cp = 0xFFFD;
  }
  return cp;
}

// Reads the string whose content starts at `p` (past its opening quote).
// With kDecode the content is appended to *out, unescaped, an escaped lone
// surrogate as U+FFFD; without, it is only checked. False for a control
// byte or a malformed escape.
template <bool kDecode>
bool scanString(const char* text, std::string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* run = p;
  auto flush = [&] {
    if constexpr (kDecode) out->append(reinterpret_cast<const char*>(run), p - run);
  };
  for (;;) {
    p = nextSpecialByte(p);
    if (*p == '"') {
      flush();
      return true;
    }
    if (*p != '\\') return false;  // a control byte
    flush();
    if (const char simple = jsonSimpleEscape(p[1])) {
      if constexpr (kDecode) out->push_back(simple);
      p += 2;
    } else if (p[1] == 'u') {
      if constexpr (kDecode) {
        const int32_t cp = readUnicodeEscape(p);
        if (cp < 0) return false;
        char utf8[4];
        out->append(utf8, encodeUtf8(utf8, static_cast<uint32_t>(cp)));
      } else {
        if (hex4(p + 2) < 0) return false;
        p += 6;
      }
    } else {
      return false;
    }
    run = p;
  }
}

// The same decoding into `out` (its old content dropped) for a string whose
// token, quotes included, is `bound` bytes: the decoded content never
// outgrows what it was read from, so whole blocks are copied at a time
// into room for `bound` bytes and one block more, and only the escapes are
// read one by one. A string that runs past `bound` is refused.
bool unescapeString(const char* text, size_t bound, std::string& out) {
  bool ok = false;
  out.resize_and_overwrite(bound + 16, [&](char* const room, size_t) -> size_t {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const last = p + bound;
    char* dst = room;
    for (;;) {
#if defined(__SSE2__)
      const __m128i quote = _mm_set1_epi8('"');
      const __m128i backslash = _mm_set1_epi8('\\');
      const __m128i lastControl = _mm_set1_epi8(0x1F);
      for (;;) {
        if (p >= last) return 0;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        if (const int mask = _mm_movemask_epi8(special)) {
          const int run = __builtin_ctz(mask);
          p += run;
          dst += run;
          break;
        }
        p += 16;
        dst += 16;
      }
#else
      const unsigned char* special = nextSpecialByte(p);
      if (special >= last) return 0;
      std::memcpy(dst, p, static_cast<size_t>(special - p));
      dst += special - p;
      p = special;
#endif
      if (*p == '"') {
        ok = true;
        return static_cast<size_t>(dst - room);
      }
      if (*p != '\\') return 0;  // a control byte
      if (const char simple = jsonSimpleEscape(p[1])) {
        *dst++ = simple;
        p += 2;
      } else if (p[1] == 'u') {
        const int32_t cp = readUnicodeEscape(p);
        if (cp < 0) return 0;
        dst += encodeUtf8(dst, static_cast<uint32_t>(cp));
      } else {
        return 0;
      }
    }
  });
  return ok;
}

// The content of a plain string, one without escapes, is copied in one step.
bool decodeString(const char* text, std::string& dst) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = nextSpecialByte(p);
  if (*end == '"') {
    dst.assign(text, reinterpret_cast<const char*>(end));
    return true;
  }
  dst.clear();
  return scanString<true>(text, &dst);
}

// Bytes of the text read, as a record may keep them: in the text itself
// when it outlives the records, else copied.
RecordText keptText(const Context& c, const char* begin, size_t size) {
  if (c.original != nullptr)
    return RecordText::Outliving(std::string_view(c.original + (begin - c.held), size));
  return RecordText(std::string_view(begin, size));
}

// A record's text: a plain one is kept as the document has it, one with
// escapes is decoded and copied.
// `bound` is the length of the string's token, quotes included.
bool decodeString(const Context& c, const char* text, size_t bound, RecordText& dst) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = nextSpecialByte(p);
  if (*end == '"') {
    dst = keptText(c, text, static_cast<size_t>(reinterpret_cast<const char*>(end) - text));
    return true;
  }
  thread_local std::string decoded;
  const bool ok = unescapeString(text, bound, decoded);
  if (ok) dst.assign(decoded);
  // A rare huge text leaves no room that size behind in the thread.
  if (decoded.capacity() > (size_t{64} << 10)) std::string().swap(decoded);
  return ok;
}

bool checkString(const char* text) { return scanString<false>(text, nullptr); }

// A label's HTML is rewritten as soon as its label is read, so what the
// document wrote is only looked at, where it stands or, with escapes, in
// the context's room.
bool transientString(Context& c, const char* text, size_t bound, RecordText& dst) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = nextSpecialByte(p);
  if (*end == '"') {
    dst = RecordText::Outliving(std::string_view(text, reinterpret_cast<const char*>(end) - text));
    return true;
  }
  if (!unescapeString(text, bound, c.html)) return false;
  dst = RecordText::Outliving(c.html);
  return true;
}

// --- Tokens -----------------------------------------------------------------

bool kindOf(Value& v, Kind& kind) {
  kind = v.kind();
  return kind != Kind::None;
}

// A scalar's token without the white space after it, stepped over.
std::string_view tokenOf(Value& v) { return v.scalar(); }

// A number's text exactly as written.
bool numberText(const Context& c, RecordText& dst, Value& v) {
  const std::string_view token = tokenOf(v);
  if (!isJsonNumber(token)) return false;
  dst = keptText(c, token.data(), token.size());
  return true;
}

// A number's value, read from its text as the step-by-step reader reads it;
// one beyond the float range is the other decoder's to refuse.
bool numberValue(double& dst, Value& v) { return readJsonNumber(tokenOf(v), dst); }

// An integer in the signed 64-bit range written without fraction or
// exponent; any other number is the other decoder's to refuse.
bool integerValue(int64_t& dst, Value& v) { return readJsonInteger(tokenOf(v), dst); }

bool readNull(Value& v) { return v.takeLiteral("null"); }

template <class Text>
bool readString(const Context& c, Text& dst, Value& v) {
  const char* content = v.at() + 1;
  const size_t bound = v.span();
  v.step();
  if constexpr (std::is_same_v<Text, RecordText>) {
    return decodeString(c, content, bound, dst);
  } else {
    return decodeString(content, dst);
  }
}

// The elements of an array, one nesting level down, each handed to
// `element` in turn, which steps over it. The array's commas and closing
// bracket are checked here.
template <class Element>
bool eachElement(Context& c, Value& v, Element&& element) {
  const Level level(c);
  if (!level.ok || !v.take('[')) return false;
  if (v.take(']')) return true;
  for (;;) {
    if (!element(v) || v.done()) return false;
    const char after = v.byte();
    v.step();
    if (after == ']') return true;
    if (after != ',') return false;
  }
}

// A member's key as its token gives it: where its content starts (past the
// opening quote) and, when the colon follows the closing quote at once, its
// length as written (escapes not read); kUnknownLength otherwise.
struct RawKey {
  static constexpr size_t kUnknownLength = ~size_t{0};
  const char* content;
  size_t length;
};

// The members of an object, one nesting level down, each handed to
// `member` with its key, the value next for it to step over. The object's
// colons, commas and closing brace are checked here.
template <class Member>
bool eachMember(Context& c, Value& v, Member&& member) {
  const Level level(c);
  if (!level.ok || !v.take('{')) return false;
  if (v.take('}')) return true;
  for (;;) {
    if (v.kind() != Kind::String) return false;
    const char* const quote = v.at();
    v.step();
    if (v.done() || v.byte() != ':') return false;
    // The first stage found where the string ends: a quote just before
    // the colon is the key's closing one.
    const char* const colon = v.at();
    const auto written = static_cast<size_t>(colon - quote);
    const RawKey key{quote + 1,
                     written >= 2 && colon[-1] == '"' ? written - 2 : RawKey::kUnknownLength};
    v.step();
    if (!member(key, v) || v.done()) return false;
    const char after = v.byte();
    v.step();
    if (after == '}') return true;
    if (after != ',') return false;
  }
}

// Reads and checks a value no record member takes, as the step-by-step
// reader checks what it skips.
bool skipValue(Context& c, Value& v) {
  switch (v.kind()) {
    case Kind::Object:
      return eachMember(c, v, [&](const RawKey& key, Value& value) {
        return checkString(key.content) && skipValue(c, value);
      });
    case Kind::Array:
      return eachElement(c, v, [&](Value& element) { return skipValue(c, element); });
    case Kind::String: {
      const char* content = v.at() + 1;
      v.step();
      return checkString(content);
    }
    case Kind::Number: return isJsonNumber(tokenOf(v));
    case Kind::Boolean: return v.takeLiteral("true") || v.takeLiteral("false");
    case Kind::Null: return v.takeLiteral("null");
    case Kind::None: return false;
  }
  return false;
}

// Exact match first, then without regard to case, as the step-by-step
// decoder matches the unescaped key. Null when no member has the key, and
// `ok` false when the key itself is malformed.
template <class T, size_t N>
const Member<T>* matchMember(Context& c, const RawKey& rawKey, const Members<T, N>& members,
                             bool& ok) {
  ok = true;
  const char* const raw = rawKey.content;
  // A key of the same bytes as a member's is one without escapes, as
  // member keys hold none.
  if (rawKey.length != RawKey::kUnknownLength) {
    for (uint32_t bits = members.index.ofLength(rawKey.length); bits != 0; bits &= bits - 1) {
      const auto i = static_cast<size_t>(__builtin_ctz(bits));
      if (members.index.isKey(i, raw, rawKey.length)) return &members.entries[i];
    }
  }
  std::string_view key;
  // A key without escapes is its own bytes: only the members of its length
  // can be it.
  if (const char* end = reinterpret_cast<const char*>(
          nextSpecialByte(reinterpret_cast<const unsigned char*>(raw)));
      *end == '"') {
    key = std::string_view(raw, static_cast<size_t>(end - raw));
    const uint32_t sameLength = members.index.ofLength(key.size());
    for (uint32_t bits = sameLength; bits != 0; bits &= bits - 1) {
      const auto i = static_cast<size_t>(__builtin_ctz(bits));
      if (members.index.isKey(i, raw, key.size())) return &members.entries[i];
    }
    // Member keys are ASCII, so an ASCII key of another length matches none.
    if (key.size() <= members.index.kLongestKey && members.index.isAscii(raw, key.size())) {
      for (uint32_t bits = sameLength; bits != 0; bits &= bits - 1) {
        const auto i = static_cast<size_t>(__builtin_ctz(bits));
        if (members.index.isKeyFolded(i, raw, key.size())) return &members.entries[i];
      }
      return nullptr;
    }
  } else {
    if (!decodeString(raw, c.key)) {
      ok = false;
      return nullptr;
    }
    key = c.key;
    for (const Member<T>& member : members)
      if (member.key == key) return &member;
  }
  // Member keys are ASCII, so an ASCII key of another length matches none.
  const bool ascii = std::all_of(key.begin(), key.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  if (ascii) {
    for (uint32_t bits = members.index.ofLength(key.size()); bits != 0; bits &= bits - 1) {
      const auto i = static_cast<size_t>(__builtin_ctz(bits));
      if (equalFold(members.entries[i].key, key)) return &members.entries[i];
    }
    return nullptr;
  }
  for (const Member<T>& member : members)
    if (equalFold(member.key, key)) return &member;
  return nullptr;
}

// --- Member kinds ---------------------------------------------------------
// Null leaves a plain member as it is and makes an optional one absent.

// A member of kind `wanted`, read by `read`; null leaves it as it is.
template <Kind wanted, class T, class Read>
bool plainMember(T& dst, Value& v, Read read) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == wanted) return read(dst, v);
  return kind == Kind::Null && readNull(v);
}

// The same for an optional member, which null makes absent.
template <Kind wanted, class T, class Read>
bool optionalMember(std::optional<T>& dst, Value& v, Read read) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == wanted) return read(dst.emplace(), v);
  if (kind != Kind::Null || !readNull(v)) return false;
  dst.reset();
  return true;
}

bool readBool(bool& dst, Value& v) {
  if (v.takeLiteral("true")) {
    dst = true;
    return true;
  }
  dst = false;
  return v.takeLiteral("false");
}

template <class Text>
bool text(const Context& c, Text& dst, Value& v) {
  return plainMember<Kind::String>(dst, v, [&](Text& d, Value& s) { return readString(c, d, s); });
}

// Gliffy draws a colour written as six hex digits without "#"; draw.io
// reads it only with the "#", so it is put in front (letter case kept).
template <class Text>
bool colour(const Context& c, Text& dst, Value& v) {
  if (!text(c, dst, v)) return false;
  auto hex = [](char c) { return hexDigitValue(static_cast<unsigned char>(c)) >= 0; };
  if (dst.size() != 6 || !std::all_of(dst.begin(), dst.end(), hex)) return true;
  if constexpr (std::is_same_v<Text, RecordText>) {
    char digits[6];
    std::memcpy(digits, dst.data(), 6);  // the digits may lie in `dst` itself
    char* marked = dst.prepare(7);
    marked[0] = '#';
    std::memcpy(marked + 1, digits, 6);
  } else {
    dst.insert(0, 1, '#');
  }
  return true;
}

bool optText(const Context& c, std::optional<RecordText>& dst, Value& v) {
  return optionalMember<Kind::String>(dst, v,
                                      [&](RecordText& d, Value& s) { return readString(c, d, s); });
}

// A number as a double, rounded once from its text; one beyond the float
// range is the other decoder's to refuse.
bool decimal(double& dst, Value& v) { return plainMember<Kind::Number>(dst, v, numberValue); }

bool optDecimal(std::optional<double>& dst, Value& v) {
  return optionalMember<Kind::Number>(dst, v, numberValue);
}

// Integers within the signed 64-bit range only; the rest is the other
// decoder's to refuse.
bool integer(int64_t& dst, Value& v) { return plainMember<Kind::Number>(dst, v, integerValue); }

bool optInteger(std::optional<int64_t>& dst, Value& v) {
  return optionalMember<Kind::Number>(dst, v, integerValue);
}

bool flag(bool& dst, Value& v) { return plainMember<Kind::Boolean>(dst, v, readBool); }

// Ids are strings or numbers kept as written, so that "19" and 19 name the
// same object.
bool idText(const Context& c, RecordText& dst, Value& v) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::String) return readString(c, dst, v);
  if (kind == Kind::Number) return numberText(c, dst, v);
  return kind == Kind::Null && readNull(v);
}

// Only the presence of a corner radius counts.
bool anyNumber(std::optional<double>& dst, Value& v) { return optDecimal(dst, v); }

// A string's content, a number's text as written, null as empty, true and
// false as written; an array or object is left to the other decoder.
bool order(const Context& c, OrderValue& dst, Value& v) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  switch (kind) {
    case Kind::String: return readString(c, dst.text, v);
    case Kind::Number: return numberText(c, dst.text, v);
    case Kind::Null: dst.text.clear(); return readNull(v);
    case Kind::Boolean: {
      bool value = false;
      if (!readBool(value, v)) return false;
      dst.text = value ? RecordText("true") : RecordText("false");
      return true;
    }
    default: return false;
  }
}

// --- Records --------------------------------------------------------------

// The members of an object, each read by its entry in the table or, for a
// key the record does not know, checked and dropped.
template <class T, size_t N>
bool members(Context& c, T& rec, Value& v, const Members<T, N>& table) {
  return eachMember(c, v, [&](const RawKey& key, Value& value) {
    bool ok = true;
    const Member<T>* member = matchMember(c, key, table, ok);
    return ok && (member ? member->read(c, rec, value) : skipValue(c, value));
  });
}

// A record decoded into as it stands, so a repeated member only overrides
// the members it names.
template <class T, size_t N>
bool record(Context& c, T& dst, Value& v, const Members<T, N>& table) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::Null) return readNull(v);
  return kind == Kind::Object && members(c, dst, v, table);
}

template <class T, size_t N>
bool optRecord(Context& c, RecordPtr<T>& dst, Value& v, const Members<T, N>& table) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::Null) {
    dst.reset();
    return readNull(v);
  }
  if (kind != Kind::Object) return false;
  if (!dst) dst = std::make_unique<T>();
  return members(c, *dst, v, table);
}

// The entries of an array, each read by `entry`; null empties the list.
template <class List, class Entry>
bool list(Context& c, List& dst, Value& v, Entry&& entry) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::Null) {
    dst.clear();
    return readNull(v);
  }
  if (kind != Kind::Array) return false;
  dst.clear();
  return eachElement(c, v, entry);
}

// Null entries are dropped.
template <class List, class T, size_t N>
bool optRecordList(Context& c, List& dst, Value& v, const Members<T, N>& table) {
  return list(c, dst, v, [&](Value& entry) {
    Kind kind;
    if (!kindOf(entry, kind)) return false;
    if (kind == Kind::Null) return readNull(entry);
    if (kind != Kind::Object) return false;
    auto made = std::make_unique<T>();
    if (!members(c, *made, entry, table)) return false;
    dst.push_back(std::move(made));
    return true;
  });
}

// A null entry is a record with its defaults.
template <class T, size_t N>
bool recordList(Context& c, std::vector<T>& dst, Value& v, const Members<T, N>& table) {
  return list(c, dst, v, [&](Value& entry) { return record(c, dst.emplace_back(), entry, table); });
}

// A control path is a few points of two numbers each: room for that is
// taken at once rather than by growing one entry at a time.
bool decimalList(Context& c, RecordList<double>& dst, Value& v) {
  return list(c, dst, v, [&](Value& entry) {
    if (dst.empty()) dst.reserve(2);
    return decimal(dst.emplace_back(), entry);
  });
}

bool controlPath(Context& c, RecordList<RecordList<double>>& dst, Value& v) {
  return list(c, dst, v, [&](Value& entry) {
    if (dst.empty()) dst.reserve(4);
    return decimalList(c, dst.emplace_back(), entry);
  });
}

// --- Member tables ----------------------------------------------------------

template <class T, size_t N>
constexpr Members<T, N + 1> withMember(const Members<T, N>& base, Member<T> extra) {
  std::array<Member<T>, N + 1> out{};
  for (size_t i = 0; i < N; ++i) out[i] = base.entries[i];
  out[N] = extra;
  return Members<T, N + 1>(typename Members<T, N + 1>::FromArray{}, out);
}

// The stroke and fill members, then the shape's own.
template <class T>
constexpr Members<T, 11> shapeMembers() {
  return {{
      {"strokeWidth", [](Context&, T& s, Value& v) { return decimal(s.StrokeWidth, v); }},
      {"strokeColor", [](Context& c, T& s, Value& v) { return colour(c, s.StrokeColor, v); }},
      {"fillColor", [](Context& c, T& s, Value& v) { return colour(c, s.FillColor, v); }},
      {"dashStyle", [](Context& c, T& s, Value& v) { return text(c, s.DashStyle, v); }},
      {"tid", [](Context& c, T& s, Value& v) { return text(c, s.TID, v); }},
      {"gradient", [](Context&, T& s, Value& v) { return flag(s.Gradient, v); }},
      {"dropShadow", [](Context&, T& s, Value& v) { return flag(s.DropShadow, v); }},
      {"state", [](Context&, T& s, Value& v) { return integer(s.State, v); }},
      {"shadowX", [](Context&, T& s, Value& v) { return decimal(s.ShadowX, v); }},
      {"shadowY", [](Context&, T& s, Value& v) { return decimal(s.ShadowY, v); }},
      {"opacity", [](Context&, T& s, Value& v) { return decimal(s.Opacity, v); }},
  }};
}

constexpr auto kShapeMembers = shapeMembers<GliffyShape>();
constexpr auto kMindmapMembers = shapeMembers<GliffyMindmap>();
constexpr auto kImageMembers =
    withMember(shapeMembers<GliffyImage>(),
               {"url", [](Context& c, GliffyImage& s, Value& v) { return text(c, s.URL, v); }});
constexpr auto kSvgMembers = withMember(
    shapeMembers<GliffySvg>(), {"embeddedResourceId", [](Context&, GliffySvg& s, Value& v) {
                                  return optInteger(s.EmbeddedResourceID, v);
                                }});
constexpr auto kPopupNoteMembers = withMember(
    shapeMembers<GliffyPopupNote>(),
    {"text", [](Context& c, GliffyPopupNote& s, Value& v) { return text(c, s.Text, v); }});

constexpr Members<GliffyLine, 9> kLineMembers{{
    {"strokeWidth", [](Context&, GliffyLine& l, Value& v) { return decimal(l.StrokeWidth, v); }},
    {"strokeColor",
     [](Context& c, GliffyLine& l, Value& v) { return colour(c, l.StrokeColor, v); }},
    {"fillColor", [](Context& c, GliffyLine& l, Value& v) { return colour(c, l.FillColor, v); }},
    {"dashStyle", [](Context& c, GliffyLine& l, Value& v) { return text(c, l.DashStyle, v); }},
    {"startArrow", [](Context&, GliffyLine& l, Value& v) { return optInteger(l.StartArrow, v); }},
    {"endArrow", [](Context&, GliffyLine& l, Value& v) { return optInteger(l.EndArrow, v); }},
    {"interpolationType",
     [](Context& c, GliffyLine& l, Value& v) { return text(c, l.Interpolation, v); }},
    {"cornerRadius",
     [](Context&, GliffyLine& l, Value& v) { return anyNumber(l.CornerRadius, v); }},
    {"controlPath",
     [](Context& c, GliffyLine& l, Value& v) { return controlPath(c, l.ControlPath, v); }},
}};

constexpr Members<GliffyText, 12> kTextMembers{{
    {"html",
     [](Context& c, GliffyText& t, Value& v) {
       return plainMember<Kind::String>(t.HTML, v, [&](RecordText& dst, Value& s) {
         const char* content = s.at() + 1;
         const size_t bound = s.span();
         s.step();
         return transientString(c, content, bound, dst);
       });
     }},
    {"valign", [](Context& c, GliffyText& t, Value& v) { return text(c, t.Valign, v); }},
    {"vposition", [](Context& c, GliffyText& t, Value& v) { return text(c, t.VPosition, v); }},
    {"hposition", [](Context& c, GliffyText& t, Value& v) { return text(c, t.HPosition, v); }},
    {"paddingLeft", [](Context&, GliffyText& t, Value& v) { return integer(t.PaddingLeft, v); }},
    {"paddingRight", [](Context&, GliffyText& t, Value& v) { return integer(t.PaddingRight, v); }},
    {"paddingBottom",
     [](Context&, GliffyText& t, Value& v) { return integer(t.PaddingBottom, v); }},
    {"paddingTop", [](Context&, GliffyText& t, Value& v) { return integer(t.PaddingTop, v); }},
    {"lineTValue", [](Context&, GliffyText& t, Value& v) { return decimal(t.LineTValue, v); }},
    {"linePerpValue",
     [](Context&, GliffyText& t, Value& v) { return optDecimal(t.LinePerpValue, v); }},
    {"cardinalityType",
     [](Context& c, GliffyText& t, Value& v) { return text(c, t.CardinalityType, v); }},
    {"overflow", [](Context& c, GliffyText& t, Value& v) { return text(c, t.Overflow, v); }},
}};

// A text label is always decoded afresh, then given its defaults and
// rewritten for draw.io.
bool textRecord(Context& c, RecordPtr<GliffyText>& dst, Value& v) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::Null) {
    dst.reset();
    return readNull(v);
  }
  if (kind != Kind::Object) return false;
  auto fresh = std::make_unique<GliffyText>();
  if (!members(c, *fresh, v, kTextMembers)) return false;
  if (fresh->LineTValue == 0) fresh->LineTValue = 0.5;  // labels sit mid-line unless placed
  fresh->postDeserialize();
  dst = std::move(fresh);
  return true;
}

constexpr Members<GliffyLink, 2> kLinkMembers{{
    {"href", [](Context& c, GliffyLink& l, Value& v) { return text(c, l.Href, v); }},
    {"renderIcon", [](Context&, GliffyLink& l, Value& v) { return flag(l.RenderIcon, v); }},
}};

constexpr Members<Graphic, 9> kGraphicMembers{{
    {"type", [](Context& c, Graphic& g, Value& v) { return text(c, g.Type, v); }},
    {"Text",
     [](Context& c, Graphic& g, Value& v) { return textRecord(c, g.slot<GliffyText>(), v); }},
    {"Line", [](Context& c, Graphic& g,
                Value& v) { return optRecord(c, g.slot<GliffyLine>(), v, kLineMembers); }},
    {"Link", [](Context& c, Graphic& g,
                Value& v) { return optRecord(c, g.slot<GliffyLink>(), v, kLinkMembers); }},
    {"Shape", [](Context& c, Graphic& g,
                 Value& v) { return optRecord(c, g.slot<GliffyShape>(), v, kShapeMembers); }},
    {"Image", [](Context& c, Graphic& g,
                 Value& v) { return optRecord(c, g.slot<GliffyImage>(), v, kImageMembers); }},
    {"Svg", [](Context& c, Graphic& g,
               Value& v) { return optRecord(c, g.slot<GliffySvg>(), v, kSvgMembers); }},
    {"Mindmap", [](Context& c, Graphic& g,
                   Value& v) { return optRecord(c, g.slot<GliffyMindmap>(), v, kMindmapMembers); }},
    {"PopupNote",
     [](Context& c, Graphic& g, Value& v) {
       return optRecord(c, g.slot<GliffyPopupNote>(), v, kPopupNoteMembers);
     }},
}};

constexpr Members<ConstraintData, 3> kConstraintDataMembers{{
    {"nodeId", [](Context& c, ConstraintData& d, Value& v) { return idText(c, d.NodeID, v); }},
    {"px", [](Context&, ConstraintData& d, Value& v) { return decimal(d.PX, v); }},
    {"py", [](Context&, ConstraintData& d, Value& v) { return decimal(d.PY, v); }},
}};

constexpr Members<Constraint, 3> kConstraintMembers{{
    {"type", [](Context& c, Constraint& k, Value& v) { return text(c, k.Type, v); }},
    {"StartPositionConstraint",
     [](Context& c, Constraint& k, Value& v) {
       return optRecord(c, k.StartPositionConstraint, v, kConstraintDataMembers);
     }},
    {"EndPositionConstraint",
     [](Context& c, Constraint& k, Value& v) {
       return optRecord(c, k.EndPositionConstraint, v, kConstraintDataMembers);
     }},
}};

constexpr Members<Constraints, 3> kConstraintsMembers{{
    {"constraints", [](Context& c, Constraints& k,
                       Value& v) { return optRecordList(c, k.List, v, kConstraintMembers); }},
    {"startConstraint",
     [](Context& c, Constraints& k, Value& v) {
       return optRecord(c, k.StartConstraint, v, kConstraintMembers);
     }},
    {"endConstraint",
     [](Context& c, Constraints& k, Value& v) {
       return optRecord(c, k.EndConstraint, v, kConstraintMembers);
     }},
}};

// The recursion through `children`; kMaxDepth bounds it.
template <class List>
bool objectList(Context& c, List& dst, Value& v);

constexpr Members<GliffyObject, 14> kObjectMembers{{
    {"x", [](Context&, GliffyObject& o, Value& v) { return decimal(o.X, v); }},
    {"y", [](Context&, GliffyObject& o, Value& v) { return decimal(o.Y, v); }},
    {"id", [](Context& c, GliffyObject& o, Value& v) { return idText(c, o.ID, v); }},
    {"width", [](Context&, GliffyObject& o, Value& v) { return decimal(o.Width, v); }},
    {"height", [](Context&, GliffyObject& o, Value& v) { return decimal(o.Height, v); }},
    {"rotation", [](Context&, GliffyObject& o, Value& v) { return decimal(o.Rotation, v); }},
    {"uid", [](Context& c, GliffyObject& o,
               Value& v) { return text(c, static_cast<RecordText&>(o.UID), v); }},
    {"tid", [](Context& c, GliffyObject& o, Value& v) { return text(c, o.TID, v); }},
    {"order", [](Context& c, GliffyObject& o, Value& v) { return order(c, o.Order, v); }},
    {"lockshape", [](Context&, GliffyObject& o, Value& v) { return flag(o.LockShape, v); }},
    {"layerId", [](Context& c, GliffyObject& o, Value& v) { return optText(c, o.LayerID, v); }},
    {"graphic", [](Context& c, GliffyObject& o,
                   Value& v) { return optRecord(c, o.graphic, v, kGraphicMembers); }},
    {"children",
     [](Context& c, GliffyObject& o, Value& v) { return objectList(c, o.Children, v); }},
    {"constraints", [](Context& c, GliffyObject& o,
                       Value& v) { return optRecord(c, o.constraints, v, kConstraintsMembers); }},
}};

// An object is always decoded afresh; its children are complete before its
// own postDeserialize runs. Null leaves no object.
bool object(Context& c, RecordPtr<GliffyObject>& dst, Value& v) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind == Kind::Null) {
    dst.reset();
    return readNull(v);
  }
  if (kind != Kind::Object) return false;
  dst = std::make_unique<GliffyObject>();
  if (!members(c, *dst, v, kObjectMembers)) return false;
  dst->postDeserialize();
  return true;
}

template <class List>
bool objectList(Context& c, List& dst, Value& v) {
  return list(c, dst, v, [&](Value& entry) {
    dst.emplace_back();
    if (!object(c, dst.back(), entry)) return false;
    if (!dst.back()) dst.pop_back();
    return true;
  });
}

// Where an element of an array lies, stepped over: an object up to the
// token after it, null with the white space after it. Anything else is an
// element no object list takes.
bool elementSpan(Value& v, ElementSpan& span) {
  span.begin = v.offset();
  const Kind kind = v.kind();
  if (kind == Kind::Object) {
    if (!v.skipContainer()) return false;
  } else if (kind != Kind::Null || !readNull(v)) {
    return false;
  }
  span.end = v.offset();
  return true;
}

// A scene's objects, decoded here or, with a sink, left to it: the array's
// elements are stepped over and only where each lies is noted.
bool sceneObjects(Context& c, std::vector<RecordPtr<GliffyObject>>& dst, Value& v) {
  if (c.sink == nullptr || v.kind() != Kind::Array) return objectList(c, dst, v);
  const int depth = c.depth;
  std::vector<ElementSpan> elements;
  if (!eachElement(c, v, [&](Value& e) { return elementSpan(e, elements.emplace_back()); }))
    return false;
  return c.sink->take(dst, elements, depth);
}

constexpr Members<GliffyLayer, 7> kLayerMembers{{
    {"guid", [](Context& c, GliffyLayer& l, Value& v) { return text(c, l.GUID, v); }},
    {"order", [](Context&, GliffyLayer& l, Value& v) { return integer(l.Order, v); }},
    {"name", [](Context& c, GliffyLayer& l, Value& v) { return text(c, l.Name, v); }},
    {"active", [](Context&, GliffyLayer& l, Value& v) { return flag(l.Active, v); }},
    {"locked", [](Context&, GliffyLayer& l, Value& v) { return flag(l.Locked, v); }},
    {"visible", [](Context&, GliffyLayer& l, Value& v) { return flag(l.Visible, v); }},
    {"nodeIndex", [](Context&, GliffyLayer& l, Value& v) { return integer(l.NodeIndex, v); }},
}};

constexpr Members<GlobalTextStyles, 2> kGlobalTextStylesMembers{{
    {"size", [](Context& c, GlobalTextStyles& g, Value& v) { return text(c, g.Size, v); }},
    {"color", [](Context& c, GlobalTextStyles& g, Value& v) { return text(c, g.Color, v); }},
}};

constexpr Members<TextStyles, 1> kTextStylesMembers{{
    {"global", [](Context& c, TextStyles& t,
                  Value& v) { return record(c, t.Global, v, kGlobalTextStylesMembers); }},
}};

constexpr Members<Stage, 9> kStageMembers{{
    {"background", [](Context& c, Stage& s, Value& v) { return colour(c, s.Background, v); }},
    {"width", [](Context&, Stage& s, Value& v) { return decimal(s.Width, v); }},
    {"height", [](Context&, Stage& s, Value& v) { return decimal(s.Height, v); }},
    {"autoFit", [](Context&, Stage& s, Value& v) { return flag(s.AutoFit, v); }},
    {"gridOn", [](Context&, Stage& s, Value& v) { return flag(s.GridOn, v); }},
    {"drawingGuidesOn", [](Context&, Stage& s, Value& v) { return flag(s.DrawingGuidesOn, v); }},
    {"objects", [](Context& c, Stage& s, Value& v) { return sceneObjects(c, s.Objects, v); }},
    {"layers",
     [](Context& c, Stage& s, Value& v) { return optRecordList(c, s.Layers, v, kLayerMembers); }},
    {"textStyles",
     [](Context& c, Stage& s, Value& v) { return record(c, s.textStyles, v, kTextStylesMembers); }},
}};

constexpr Members<GliffyPage, 4> kPageMembers{{
    {"id", [](Context& c, GliffyPage& p, Value& v) { return text(c, p.ID, v); }},
    {"title", [](Context& c, GliffyPage& p, Value& v) { return text(c, p.Title, v); }},
    {"index", [](Context&, GliffyPage& p, Value& v) { return integer(p.Index, v); }},
    {"scene",
     [](Context& c, GliffyPage& p, Value& v) { return record(c, p.scene, v, kStageMembers); }},
}};

constexpr Members<Metadata, 1> kMetadataMembers{{
    {"title", [](Context& c, Metadata& m, Value& v) { return text(c, m.Title, v); }},
}};

constexpr Members<EmbeddedResource, 3> kResourceMembers{{
    {"id", [](Context&, EmbeddedResource& r, Value& v) { return integer(r.ID, v); }},
    {"mimeType", [](Context& c, EmbeddedResource& r, Value& v) { return text(c, r.MimeType, v); }},
    {"data", [](Context& c, EmbeddedResource& r, Value& v) { return text(c, r.Data, v); }},
}};

constexpr Members<EmbeddedResources, 1> kResourcesMembers{{
    {"resources", [](Context& c, EmbeddedResources& r,
                     Value& v) { return recordList(c, r.Resources, v, kResourceMembers); }},
}};

// A "stage" or "pages" member that holds a value names a drawing.
bool drawing(Context& c, Value& v) {
  Kind kind;
  if (!kindOf(v, kind)) return false;
  if (kind != Kind::Null) c.namesDrawing = true;
  return true;
}

constexpr Members<Diagram, 8> kDiagramMembers{{
    {"contentType", [](Context& c, Diagram& d, Value& v) { return text(c, d.ContentType, v); }},
    {"version", [](Context& c, Diagram& d, Value& v) { return text(c, d.Version, v); }},
    {"title", [](Context& c, Diagram& d, Value& v) { return text(c, d.Title, v); }},
    {"defaultPage", [](Context& c, Diagram& d, Value& v) { return text(c, d.DefaultPage, v); }},
    {"stage", [](Context& c, Diagram& d,
                 Value& v) { return drawing(c, v) && record(c, d.stage, v, kStageMembers); }},
    {"pages", [](Context& c, Diagram& d,
                 Value& v) { return drawing(c, v) && recordList(c, d.Pages, v, kPageMembers); }},
    {"metadata",
     [](Context& c, Diagram& d, Value& v) { return record(c, d.metadata, v, kMetadataMembers); }},
    {"embeddedResources",
     [](Context& c, Diagram& d, Value& v) {
       return record(c, d.embeddedResources, v, kResourcesMembers);
     }},
}};

// The first stage of parsing: where each token of a padded text starts,
// found by the fastest implementation of that stage the processor runs
// (chosen at run time; the portable one is among them). It also refuses a
// text that is not UTF-8, or has an unclosed string or a control byte in
// a string.
class TokenIndex {
 public:
  bool index(const char* text, size_t size) {
    const simdjson::implementation* active = simdjson::get_active_implementation();
    if (stage_ == nullptr || made_ != active) {
      stage_.reset();
      if (active->create_dom_parser_implementation(size, kStageDepth, stage_) != simdjson::SUCCESS)
        return false;
      // The first use settles which implementation is active.
      made_ = simdjson::get_active_implementation();
    } else if (stage_->capacity() < size && stage_->set_capacity(size) != simdjson::SUCCESS) {
      return false;
    }
    return stage_->stage1(reinterpret_cast<const uint8_t*>(text), size,
                          simdjson::stage1_mode::regular) == simdjson::SUCCESS;
  }

  // The tokens found by the last index() of `text`.
  JsonTokens tokens(const char* text, size_t size) const {
    const uint32_t* first = stage_->structural_indexes.get();
    return JsonTokens(text, size, first, first + stage_->n_structural_indexes);
  }

 private:
  // The first stage keeps no nesting; the least room for it is asked.
  static constexpr size_t kStageDepth = 1;

  const simdjson::implementation* made_ = nullptr;
  std::unique_ptr<simdjson::internal::dom_parser_implementation> stage_;
};

// Small texts reuse one index per thread, warm from the text before; a
// large text gets its own, given back as soon as it is decoded, so that no
// thread holds input-sized buffers between texts.
constexpr size_t kReusedLimit = size_t{2} << 20;

thread_local std::optional<TokenIndex> threadIndex;

TokenIndex& reusedIndex() {
  if (!threadIndex) threadIndex.emplace();
  return *threadIndex;
}

// The whole text: one object and nothing after it, which names a drawing.
// `original` is the text when it outlives the records, else null.
std::optional<Diagram> decodeWith(TokenIndex& index, const char* data, size_t size,
                                  const char* original, DeferredObjectsSink* sink) {
  if (!index.index(data, size)) return std::nullopt;
  JsonTokens tokens = index.tokens(data, size);
  if (tokens.kind() != Kind::Object) return std::nullopt;
  Context context;
  context.held = data;
  context.original = original;
  context.sink = sink;
  // The records go with the diagram, or with the scope when the text is
  // left to the other decoder.
  const RecordArena::Scope records;
  Diagram diagram;
  diagram.records = RecordArena::HoldCurrent();
  if (!members(context, diagram, tokens, kDiagramMembers)) return std::nullopt;
  // Only the end of the text may follow the object.
  if (!tokens.done() || !context.namesDrawing) return std::nullopt;
  return diagram;
}

// One array of objects and nothing after it, read as a scene's objects
// that sit `depth` levels deep, into the arena of the scope open on this
// thread. `original` as for decodeWith.
bool objectArrayWith(TokenIndex& index, const char* data, size_t size, int depth,
                     const char* original, std::vector<RecordPtr<GliffyObject>>& out) {
  if (!index.index(data, size)) return false;
  JsonTokens tokens = index.tokens(data, size);
  Context context;
  context.depth = depth;
  context.held = data;
  context.original = original;
  return objectList(context, out, tokens) && tokens.done();
}

// A copy of the text followed by the padding the first stage reads.
class PaddedCopy {
 public:
  const char* hold(std::string_view json) {
    if (capacity_ < json.size() + simdjson::SIMDJSON_PADDING) {
      capacity_ = json.size() + simdjson::SIMDJSON_PADDING;
      bytes_.reset(new char[capacity_]);
    }
    std::memcpy(bytes_.get(), json.data(), json.size());
    std::memset(bytes_.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

std::optional<Diagram> decode(std::string_view json, size_t readableAfter, TextLifetime lifetime,
                              DeferredObjectsSink* sink) {
  // An empty text is no diagram, and the copy below would read a null pointer.
  if (json.empty()) return std::nullopt;
  const bool inPlace = readableAfter >= simdjson::SIMDJSON_PADDING;
  const char* original = lifetime == TextLifetime::OutlivesRecords ? json.data() : nullptr;
  if (json.size() <= kReusedLimit) {
    TokenIndex& index = reusedIndex();
    if (inPlace) return decodeWith(index, json.data(), json.size(), original, sink);
    thread_local PaddedCopy copy;
    return decodeWith(index, copy.hold(json), json.size(), original, sink);
  }
  TokenIndex index;
  if (inPlace) return decodeWith(index, json.data(), json.size(), original, sink);
  PaddedCopy copy;
  return decodeWith(index, copy.hold(json), json.size(), original, sink);
}

}  // namespace

std::optional<Diagram> FastDecodeDiagram(std::string_view json, size_t readableAfter,
                                         TextLifetime lifetime) {
  if (const DecodingSplit split = DecodingSplitFor(json.size()); split.threads > 1)
    return DecodeDiagramOnThreads(json, readableAfter, split, lifetime);
  return decode(json, readableAfter, lifetime, nullptr);
}

std::optional<Diagram> FastDecodeDiagramOnOneThread(std::string_view json, size_t readableAfter,
                                                    TextLifetime lifetime) {
  return decode(json, readableAfter, lifetime, nullptr);
}

std::optional<Diagram> FastDecodeDeferringObjects(std::string_view json, size_t readableAfter,
                                                  DeferredObjectsSink& sink) {
  return decode(json, readableAfter, TextLifetime::Shorter, &sink);
}

static_assert(kObjectArrayPadding >= simdjson::SIMDJSON_PADDING);

bool FastDecodeObjectArray(const char* padded, size_t size, int depth, const char* original,
                           std::vector<RecordPtr<GliffyObject>>& out) {
  if (size <= kReusedLimit)
    return objectArrayWith(reusedIndex(), padded, size, depth, original, out);
  TokenIndex index;
  return objectArrayWith(index, padded, size, depth, original, out);
}

void ReleaseThreadDecodingRoom() { threadIndex.reset(); }

}  // namespace wendlow
