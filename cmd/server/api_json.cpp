#include "cmd/server/api_json.h"

#include <optional>

#include "wendlow/base/case_fold.h"
#include "wendlow/base/json_reader.h"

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

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts
// none (overlong forms, surrogates and values past U+10FFFF are invalid).
size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

Result<apiRequest> readApiRequest(std::string_view body) {
  JsonReader reader(body);
  auto kind = reader.peekKind();
  if (!kind) return std::unexpected(kind.error());
  apiRequest request;
  if (*kind == JsonReader::Kind::Null) {
    if (auto ok = reader.readNull(); !ok) return std::unexpected(ok.error());
    return request;
  }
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
      if (auto ok = reader.readString(request.Data); !ok) return std::unexpected(ok.error());
    } else if (wanted) {
      auto value = reader.readBool();
      if (!value) return std::unexpected(value.error());
      request.AllPages = *value;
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
  return request;
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + text.size() / 4 + 2);
  out += '"';
  size_t i = 0, run = 0;  // [run, i) is copied verbatim when the next escape comes
  auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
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
