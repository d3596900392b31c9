#include "cmd/server/api_json.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "wendlow/base/case_fold.h"
#include "wendlow/base/json_reader.h"
#include "wendlow/base/utf8.h"

namespace wendlow::server {

namespace {

std::string_view kindName(JsonReader::Kind kind) {
  switch (kind) {
    case JsonReader::Kind::Object: return "object";
    case JsonReader::Kind::Array: return "array";
    case JsonReader::Kind::String: return "string";
    case JsonReader::Kind::Number: return "number";
    case JsonReader::Kind::True:
    case JsonReader::Kind::False: return "bool";
    case JsonReader::Kind::Null: return "null";
  }
  return "value";
}

}  // namespace

namespace {

// Reads the request value; `readData` reads each string "data" member and
// each boolean "allPages" member goes to `allPages`.
template <typename ReadData>
Result<void> walkApiRequest(std::string_view body, ReadData readData, bool& allPages) {
  JsonReader reader(body);
  auto kind = reader.peekKind();
  if (!kind) return std::unexpected(kind.error());
  if (*kind == JsonReader::Kind::Null) return reader.readNull();
  if (*kind != JsonReader::Kind::Object) {
    // The whole value must be well-formed before its kind is the complaint.
    if (auto ok = reader.skipValue(); !ok) return std::unexpected(ok.error());
    return fail("cannot read a JSON " + std::string(kindName(*kind)) + " as the request object");
  }
  if (auto ok = reader.beginObject(); !ok) return std::unexpected(ok.error());
  std::string key;
  std::optional<Error> wrongKind;  // reported once the object has been read to its end
  for (;;) {
    auto more = reader.nextMember(key);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    const bool data = equalFold(key, "data");
    if (!data && !equalFold(key, "allPages")) {
      if (auto ok = reader.skipValue(); !ok) return std::unexpected(ok.error());
      continue;
    }
    auto member = reader.peekKind();
    if (!member) return std::unexpected(member.error());
    const bool wanted =
        data ? *member == JsonReader::Kind::String
             : *member == JsonReader::Kind::True || *member == JsonReader::Kind::False;
    if (wanted && data) {
      if (auto ok = readData(reader); !ok) return std::unexpected(ok.error());
    } else if (wanted) {
      auto value = reader.readBool();
      if (!value) return std::unexpected(value.error());
      allPages = *value;
    } else if (*member == JsonReader::Kind::Null) {
      // null leaves the member as it is.
      if (auto ok = reader.readNull(); !ok) return std::unexpected(ok.error());
    } else {
      size_t at = reader.offset();
      if (auto ok = reader.skipValue(); !ok) return std::unexpected(ok.error());
      if (!wrongKind)
        wrongKind =
            reader.faultAt("member \"" + key + "\" is a JSON " + std::string(kindName(*member)) +
                               (data ? ", not a string" : ", not a boolean"),
                           at);
    }
  }
  if (wrongKind) return std::unexpected(std::move(*wrongKind));
  return {};
}

int32_t hex4(const char* p) {
  int32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v * 16 + hexDigitValue(static_cast<unsigned char>(p[k]));
  return v;
}

// Bytes that stand for themselves inside a JSON string: printable ASCII
// other than the quote and the backslash.
constexpr auto plainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[size_t(c)] = c != '"' && c != '\\';
  return plain;
}();

// Decodes the well-formed JSON string literal text[begin, end) (quotes
// included) over itself, from its start. Decoding only shrinks the text but
// for an invalid UTF-8 byte, whose U+FFFD takes three bytes: when that does
// not fit, the decoded part and the decoded rest go to `spill`. Returns the
// decoded text, in `text` or in `spill`.
std::string_view decodeInPlace(std::string& text, size_t begin, size_t end, std::string& spill) {
  char* s = text.data();
  size_t r = begin + 1, w = begin;
  const size_t last = end - 1;  // the closing quote
  while (r < last) {
    size_t run = r;
    while (r < last && plainBytes[static_cast<unsigned char>(s[r])]) ++r;
    if (r != run) {
      if (w != run) std::memmove(s + w, s + run, r - run);
      w += r - run;
      continue;
    }
    auto c = static_cast<unsigned char>(s[r]);
    if (c == '\\') {
      char e = s[r + 1];
      const char simple = jsonSimpleEscape(static_cast<unsigned char>(e));
      if (simple) {
        s[w++] = simple;
        r += 2;
        continue;
      }
      int32_t cp = hex4(s + r + 2);
      r += 6;
      if (cp >= 0xD800 && cp < 0xDC00) {
        int32_t lo = r + 1 < last && s[r] == '\\' && s[r + 1] == 'u' ? hex4(s + r + 2) : -1;
        if (lo >= 0xDC00 && lo < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          r += 6;
        } else {
          cp = 0xFFFD;
        }
      } else if (cp >= 0xDC00 && cp < 0xE000) {
        cp = 0xFFFD;
      }
      w += encodeUtf8(s + w, static_cast<uint32_t>(cp));  // at most the six bytes read
      continue;
    }
    // Non-ASCII: a well-formed sequence stays, any other byte is replaced.
    if (size_t n = utf8SequenceLength(std::string_view(s, last), r)) {
      std::memmove(s + w, s + r, n);
      w += n;
      r += n;
    } else if (r + 1 - w >= 3) {
      w += encodeUtf8(s + w, 0xFFFD);
      ++r;
    } else {
      // No room: the rest is decoded by the reader into `spill`.
      std::string rest = "\"";
      rest.append(s + r, end - r);
      JsonReader reader(rest);
      std::string decoded;
      (void)reader.readString(decoded);  // already validated
      spill.assign(s + begin, w - begin);
      spill += decoded;
      return spill;
    }
  }
  return std::string_view(s + begin, w - begin);
}

}  // namespace

Result<apiRequest> readApiRequest(std::string_view body) {
  apiRequest request;
  auto walked = walkApiRequest(
      body, [&](JsonReader& reader) { return reader.readString(request.Data); }, request.AllPages);
  if (!walked) return std::unexpected(walked.error());
  return request;
}

Result<apiRequestView> readApiDataInPlace(std::string& body, std::string& spill) {
  // The last "data" string wins; it is decoded once the whole value is read.
  std::string_view literal;
  apiRequestView request;
  auto walked = walkApiRequest(
      body,
      [&](JsonReader& reader) -> Result<void> {
        auto raw = reader.skipValue();
        if (!raw) return std::unexpected(raw.error());
        literal = *raw;
        return {};
      },
      request.AllPages);
  if (!walked) return std::unexpected(walked.error());
  if (literal.empty()) return request;
  size_t begin = static_cast<size_t>(literal.data() - body.data());
  request.Data = decodeInPlace(body, begin, begin + literal.size(), spill);
  return request;
}

namespace {

// Bytes that need a look: escaped, or the start of a sequence past ASCII.
constexpr auto escapedBytes = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 256; ++c)
    escaped[size_t(c)] =
        c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
  return escaped;
}();

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + text.size() / 4 + 2);
  out += '"';
  size_t i = 0, run = 0;  // [run, i) is copied verbatim when the next escape comes
  auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    while (i < text.size() && !escapedBytes[static_cast<unsigned char>(text[i])]) ++i;
    if (i == text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = utf8SequenceLength(text, i);
      if (n == 0) {
        flush();
        out += "\\ufffd";
        run = ++i;
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
        // U+2028 and U+2029 end lines in JavaScript.
        flush();
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        run = i += 3;
      } else {
        i += n;
      }
      continue;
    }
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '<': escape = "\\u003c"; break;
      case '>': escape = "\\u003e"; break;
      case '&': escape = "\\u0026"; break;
      default: break;
    }
    if (escape) {
      flush();
      out += escape;
      run = ++i;
    } else if (c < 0x20) {
      flush();
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      run = ++i;
    } else {
      ++i;
    }
  }
  flush();
  out += '"';
}

namespace {

// The escape of each ASCII byte as appendJsonString writes it; empty for a
// byte that stands for itself.
struct AsciiEscape {
  char text[6];
  uint8_t size;
};
constexpr auto asciiEscapes = [] {
  constexpr char hex[] = "0123456789abcdef";
  std::array<AsciiEscape, 128> table{};
  auto set = [&](unsigned char c, std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k) table[c].text[k] = text[k];
    table[c].size = static_cast<uint8_t>(text.size());
  };
  for (unsigned char c = 0; c < 0x20; ++c) {
    const char spelled[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
    set(c, std::string_view(spelled, 6));
  }
  set('"', "\\\"");
  set('\\', "\\\\");
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('\b', "\\b");
  set('\f', "\\f");
  set('<', "\\u003c");
  set('>', "\\u003e");
  set('&', "\\u0026");
  return table;
}();

// How much longer each ASCII byte becomes.
constexpr auto asciiEscapeGrowth = [] {
  std::array<uint8_t, 128> growth{};
  for (size_t c = 0; c < 128; ++c)
    growth[c] = asciiEscapes[c].size ? static_cast<uint8_t>(asciiEscapes[c].size - 1) : 0;
  return growth;
}();

bool isLineSeparator(std::string_view text, size_t i, size_t length) {
  return length == 3 && static_cast<unsigned char>(text[i]) == 0xE2 &&
         static_cast<unsigned char>(text[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
}

// Turns `text` into `head` followed by its JSON string literal, as
// appendJsonString writes it, over the text itself: one pass measures the
// literal and notes the invalid bytes, a second writes it from the back,
// where it never overtakes the bytes still to be read.
void escapeInPlace(std::string& text, std::string_view head, size_t spare) {
  const size_t n = text.size();
  std::vector<size_t> invalid;  // bytes that become \ufffd, in order
  // The literal's length: the text, its escapes and the closing quote
  // (`head` opens it).
  size_t literal = n + 1;
  {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < n;) {
      if (p[i] < 0x80) {
        literal += asciiEscapeGrowth[p[i]];
        ++i;
      } else if (size_t length = utf8SequenceLength(text, i); length == 0) {
        invalid.push_back(i);
        literal += 5;
        ++i;
      } else {
        if (isLineSeparator(text, i, length)) literal += 3;
        i += length;
      }
    }
  }
  const size_t total = head.size() + literal;
  text.reserve(total + spare);
  text.resize(total);
  char* s = text.data();
  auto at = [s](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t r = n, w = total;
  s[--w] = '"';
  auto bad = invalid.rbegin();
  while (r > 0) {
    size_t end = r;
    while (r > 0 && !escapedBytes[at(r - 1)]) --r;
    if (r != end) {
      w -= end - r;
      std::memmove(s + w, s + r, end - r);
      continue;
    }
    const size_t i = r - 1;
    const unsigned char c = at(i);
    const char* escape;
    size_t size;
    size_t used = 1;
    if (c < 0x80) {
      escape = asciiEscapes[c].text;
      size = asciiEscapes[c].size;
    } else if (bad != invalid.rend() && *bad == i) {
      escape = "\\ufffd";
      size = 6;
      ++bad;
    } else if (i >= 2 && isLineSeparator(std::string_view(s, n), i - 2, 3)) {
      escape = c == 0xA8 ? "\\u2028" : "\\u2029";
      size = 6;
      used = 3;
    } else {
      s[--w] = static_cast<char>(c);  // a byte of a valid sequence
      r = i;
      continue;
    }
    w -= size;
    for (size_t k = 0; k < size; ++k) s[w + k] = escape[k];
    r -= used;
  }
  std::memcpy(s, head.data(), head.size());
}

}  // namespace

std::string encodeApiResponse(apiResponse&& response) {
  std::string out = std::move(response.XML);
  const size_t warning = response.Warn.empty() ? 0 : response.Warn.size() * 5 / 4 + 16;
  escapeInPlace(out, "{\"xml\":\"", warning + 2);
  if (!response.Warn.empty()) {
    out += ",\"warning\":";
    appendJsonString(out, response.Warn);
  }
  out += "}\n";
  return out;
}

std::string encodeApiResponse(const apiResponse& response) {
  std::string out;
  out.reserve(response.XML.size() + response.XML.size() / 4 + 16);
  out += "{\"xml\":";
  appendJsonString(out, response.XML);
  if (!response.Warn.empty()) {
    out += ",\"warning\":";
    appendJsonString(out, response.Warn);
  }
  out += "}\n";
  return out;
}

}  // namespace wendlow::server
