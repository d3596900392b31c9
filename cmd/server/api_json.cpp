#include "cmd/server/api_json.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "cmd/server/json_string_scan.h"
#include "cmd/server/memory_release.h"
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

}  // namespace

Result<apiRequest> readApiRequest(std::string_view body) {
  apiRequest request;
  auto walked = walkApiRequest(
      body, [&](JsonReader& reader) { return reader.readString(request.Data); }, request.AllPages);
  if (!walked) return std::unexpected(walked.error());
  return request;
}

namespace {

// Bytes past the document that its parse reads.
constexpr size_t kParsePadding = 64;

// A body from this size on gives back the pages that decoding its document
// left unused; a smaller one keeps them, as they would only be faulted in
// again by the next request.
constexpr size_t releasedBodySize = size_t{1} << 20;

// JSON text nests at most this deep; the request object is the first level.
constexpr int maxDepth = 10000;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a request's members stand in its body.
struct RequestLayout {
  // The last "data" string, quotes included; empty when there is none.
  size_t dataBegin = 0;
  size_t dataEnd = 0;
  bool allPages = false;
};

// Reads the body as walkApiRequest does, looking at the document only once
// and in large steps, when it is an object whose members all read cleanly.
// Nothing for any other value and for any fault, which the full walk then
// reads and reports in its own words.
std::optional<RequestLayout> layoutOf(std::string_view body) {
  size_t at = 0;
  auto skipSpace = [&] {
    while (at < body.size() && isJsonSpace(body[at])) ++at;
  };
  auto next = [&] { return at < body.size() ? body[at] : '\0'; };
  skipSpace();
  if (next() != '{') return std::nullopt;
  ++at;
  skipSpace();
  RequestLayout layout;
  if (next() == '}') return layout;
  std::string key;
  for (;;) {
    if (next() != '"') return std::nullopt;
    JsonReader keyReader(body.substr(at));
    key.clear();
    if (!keyReader.readString(key)) return std::nullopt;
    at += keyReader.offset();
    skipSpace();
    if (next() != ':') return std::nullopt;
    ++at;
    skipSpace();
    const bool data = equalFold(key, "data");
    const bool allPages = !data && equalFold(key, "allPages");
    const char c = next();
    if (data && c == '"') {
      auto end = findStringEnd(body, at);
      if (!end) return std::nullopt;
      layout.dataBegin = at;
      layout.dataEnd = at = *end;
    } else if ((data || allPages) && c != 'n' && !(allPages && (c == 't' || c == 'f'))) {
      return std::nullopt;  // a member of the wrong kind, refused by the full walk
    } else {
      // null, a boolean for allPages, or any value of another member; the
      // member lies one level inside the request object.
      JsonReader valueReader(body.substr(at), maxDepth - 1);
      auto value = valueReader.skipValue();
      if (!value) return std::nullopt;
      if (allPages && c != 'n') layout.allPages = *value == "true";
      at += valueReader.offset();
    }
    skipSpace();
    if (next() == '}') return layout;
    if (next() != ',') return std::nullopt;
    ++at;
    skipSpace();
  }
}

}  // namespace

Result<apiRequestView> readApiDataInPlace(std::string& body, std::string& spill) {
  apiRequestView request;
  std::optional<RequestLayout> layout = layoutOf(body);
  if (!layout) {
    // The last "data" string wins; it is decoded once the whole value is read.
    std::string_view literal;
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
    layout.emplace();
    layout->allPages = request.AllPages;
    if (!literal.empty()) {
      layout->dataBegin = static_cast<size_t>(literal.data() - body.data());
      layout->dataEnd = layout->dataBegin + literal.size();
    }
  }
  request.AllPages = layout->allPages;
  if (layout->dataEnd == 0) return request;
  request.Data = decodeStringInPlace(body, layout->dataBegin, layout->dataEnd, spill);
  if (request.Data.data() != spill.data() && body.size() >= releasedBodySize) {
    // Decoding shrank the text: the pages past it are not read again, but
    // for the few bytes the parse reads past the text's end.
    const size_t used = static_cast<size_t>(request.Data.data() - body.data()) +
                        request.Data.size() + kParsePadding;
    releaseUnusedPages(body.data(), used, body.size());
  }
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

constexpr std::string_view replyHead = "{\"xml\":";

// What follows the XML in the reply.
std::string replyTail(const apiResponse& response) {
  std::string tail;
  if (!response.Warn.empty()) {
    tail = ",\"warning\":";
    appendJsonString(tail, response.Warn);
  }
  tail += "}\n";
  return tail;
}

// An XML text up to this size is escaped in one pass, into room that may be
// a little too large, instead of being measured first.
constexpr size_t onePassReplySize = size_t{1} << 20;

std::string encodeShortReply(apiResponse&& response, std::string&& buffer, std::string_view tail) {
  std::string out = std::move(buffer);
  out.assign(replyHead);
  appendEscapedString(out, response.XML);
  out += tail;
  // A buffer more than twice the reply's size is not kept while it is sent.
  if (out.capacity() / 2 > out.size()) out = std::string(out);
  freeSoon(std::move(response.XML));
  return out;
}

}  // namespace

std::string encodeApiResponse(apiResponse&& response, std::string&& buffer) {
  return encodeApiResponse(std::move(response), std::move(buffer), {});
}

std::string encodeApiResponse(apiResponse&& response, std::string&& buffer,
                              const ReplyProgress& progress) {
  constexpr std::string_view head = replyHead;
  const std::string tail = replyTail(response);
  // A short reply is written in one pass and told of only when done.
  if (response.XML.size() < onePassReplySize) {
    // A buffer with room for the reply, but not for the one pass, takes the
    // reply measured first.
    const size_t least = head.size() + response.XML.size() + 2 + tail.size() + jsonStringSlack;
    const size_t onePass = head.size() + oneStringPassRoom(response.XML.size()) + tail.size();
    if (buffer.capacity() < least || buffer.capacity() >= onePass)
      return encodeShortReply(std::move(response), std::move(buffer), tail);
  }
  // Measured first, so that the reply is written once, where it stays.
  const JsonStringPieces xml(response.XML);
  const size_t size = head.size() + xml.length() + tail.size();
  std::string out;
  // A buffer more than twice the reply's size would keep its idle part
  // while the reply is sent: the reply then takes one of its own.
  const size_t room = size + jsonStringSlack;
  const bool fresh = buffer.capacity() < room || buffer.capacity() / 2 > size;
  if (fresh) {
    std::string().swap(buffer);  // given back before the reply takes its own
  } else {
    out = std::move(buffer);
  }
  out.resize_and_overwrite(room, [&](char* text, size_t) {
    if (fresh) adviseLargePages(text, size);
    std::memcpy(text, head.data(), head.size());
    char* end;
    if (progress) {
      progress(text, size, head.size());
      end = xml.write(text + head.size(), [&](size_t n) { progress(text, size, head.size() + n); });
    } else {
      end = xml.write(text + head.size());
    }
    std::memcpy(end, tail.data(), tail.size());
    return size;
  });
  // The XML is given back as the reply goes out.
  freeSoon(std::move(response.XML));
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
