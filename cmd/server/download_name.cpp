#include "cmd/server/download_name.h"

#include <cstdint>

#include "wendlow/base/utf8.h"

namespace wendlow::server {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kExtension = ".drawio";

bool isControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Marks and embeddings that change the order in which a name is displayed,
// so that "txt.exe" could read as "exe.txt".
bool isBidiControl(uint32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// The part after the last "/" or "\": browsers on Windows may send the path.
std::string_view lastPathElement(std::string_view name) {
  const size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

// The name without control and bidirectional-control characters; bytes that
// are not UTF-8 become U+FFFD.
std::string displayableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const DecodedChar c = decodeUtf8At(name, i);
    if (c.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (!isControl(c.cp) && !isBidiControl(c.cp)) out.append(name.substr(i, c.length));
    i += c.length;
  }
  return out;
}

// The name as printable ASCII for a quoted string: every other character,
// and the quote and backslash that would need escaping, as "_".
std::string asciiFallback(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const DecodedChar c = decodeUtf8At(name, i);
    const bool plain = c.length == 1 && c.cp >= 0x20 && c.cp < 0x7F && c.cp != '"' && c.cp != '\\';
    out += plain ? name[i] : '_';
    i += c.length == 0 ? 1 : c.length;
  }
  return out;
}

// RFC 8187 value characters are kept; every other byte as %XX.
std::string percentEncoded(std::string_view name) {
  constexpr std::string_view kAttrChars = "!#$&+-.^_`|~";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size() * 3);
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (alnum || kAttrChars.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

std::string safeName(std::string_view name) {
  if (name.empty()) return "diagram";
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
    name = name.substr(0, dot);
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (c != '"') out += c;
  return out;
}

std::string downloadDisposition(std::string_view uploadedName) {
  const std::string name =
      safeName(displayableName(lastPathElement(uploadedName))) + std::string(kExtension);
  const std::string fallback = asciiFallback(name);
  std::string value = "attachment; filename=\"" + fallback + "\"";
  // A name that ASCII carries whole keeps the one parameter it always had.
  if (fallback != name) value += "; filename*=UTF-8''" + percentEncoded(name);
  return value;
}

}  // namespace wendlow::server
