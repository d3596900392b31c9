/*
 * Guesses from the start of a text why it is not JSON and returns a sentence for the user, or an
 * empty view when nothing is recognized. Known signatures are tried first, then an empty document,
 * markup and control bytes, from the most specific answer to the least.
 */
#include "wendlow/base/non_json_hint.h"

#include <algorithm>

namespace wendlow {

namespace {

struct Magic {
  std::string_view bytes;
  std::string_view hint;
};

// Leading bytes of files that are uploaded by mistake often enough to name.
constexpr Magic kMagics[] = {
    {"\x89PNG\r\n\x1a\n", "this looks like a PNG image, not a Gliffy diagram"},
    {"\xFF\xD8\xFF", "this looks like a JPEG image, not a Gliffy diagram"},
    {"GIF8", "this looks like a GIF image, not a Gliffy diagram"},
    {"%PDF-", "this looks like a PDF document, not a Gliffy diagram"},
    {"PK\x03\x04", "this looks like a ZIP archive, not a Gliffy diagram"},
    {"\x1F\x8B", "this looks like a gzip-compressed file; decompress it first"},
    {"\xEF\xBB\xBF",
     "the text begins with a UTF-8 byte-order mark, which JSON does not allow; save it without "
     "one"},
    {"\xFF\xFE", "this looks like UTF-16 text; save it as UTF-8"},
    {"\xFE\xFF", "this looks like UTF-16 text; save it as UTF-8"},
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A control byte that text files do not hold.
bool isBinaryByte(char c) {
  // Without the cast, bytes from 0x80 up could be negative where char is signed and would pass as
  // control bytes.
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && !isSpace(c) && u != '\f') || u == 0x7F;
}

}  // namespace

std::string_view describeNonJson(std::string_view text) {
  // Has to precede the control-byte test, which would also match the PNG, ZIP and gzip signatures
  // and give a vaguer hint.
  for (const Magic& magic : kMagics)
    if (text.starts_with(magic.bytes)) return magic.hint;

  const size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return "the document is empty";

  // Markup: a draw.io file names its root element within its first bytes.
  const std::string_view head = text.substr(first, 1024);
  // first is a byte that is not white space, so head is never empty and front() is valid.
  if (head.front() == '<') {
    if (head.find("<mxfile") != std::string_view::npos ||
        head.find("<mxGraphModel") != std::string_view::npos)
      return "this looks like a draw.io file, which needs no conversion";
    return "this looks like an XML or HTML file, not a Gliffy diagram";
  }

  if (std::any_of(head.begin(), head.end(), isBinaryByte))
    return "this looks like a binary file, not a Gliffy diagram";
  return {};
}

}  // namespace wendlow
