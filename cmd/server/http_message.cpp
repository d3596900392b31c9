/*
 * Gives requests and replies their shared helpers: header lookup without regard to case,
 * plain-text error replies, reason phrases, a content type guessed from a body's first bytes, and
 * the splitting of a request target into path and query. Headers sit in a vector and are searched
 * from the front, so the first of several equal names wins. parseTarget writes into the Request
 * that routing and handlers read later.
 */
#include "cmd/server/http_message.h"

#include <array>

#include "cmd/server/percent_decoding.h"
#include "wendlow/base/case_fold.h"

namespace wendlow::server {

// The view points into the stored header and is good only while that header is unchanged. An
// absent header and one with an empty value look the same.
std::string_view Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalFold(key, name)) return value;
  return {};
}

// Replaces the first match where it stands, keeping its position and the spelling of its name; a
// new name goes to the end.
void Response::setHeader(std::string name, std::string value) {
  for (auto& [key, old] : headers) {
    if (equalFold(key, name)) {
      old = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

// Unlike Request::header, this tells an absent header from an empty one. Adding a header may move
// the vector's storage and leave the pointer dangling.
const std::string* Response::findHeader(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalFold(key, name)) return &value;
  return nullptr;
}

Response errorReply(int status, std::string_view message) {
  Response r;
  r.status = status;
  // Messages can quote request input, so nosniff keeps browsers from treating the text as HTML.
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
               {"X-Content-Type-Options", "nosniff"}};
  r.body.reserve(message.size() + 1);
  r.body += message;
  r.body += '\n';
  return r;
}

std::string_view statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

namespace {

// Vertical tab (0x0B) is left out; detectContentType counts it as a sign of binary data.
bool isSpace(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' ';
}

// Only `text` is folded, so `prefix` must be given in upper case: 'd' (100) becomes 'D' (68)
// before the comparison.
bool startsWithFold(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (a != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

}  // namespace

// The order decides: HTML tags first, then the XML declaration, then a search for binary bytes,
// with plain text as the remainder. An empty body is therefore plain text.
std::string_view detectContentType(std::string_view body) {
  std::string_view head = body.substr(0, 512);
  size_t start = 0;
  while (start < head.size() && isSpace(static_cast<unsigned char>(head[start]))) ++start;
  std::string_view rest = head.substr(start);
  // Markup signatures count only when the tag name ends there.
  static constexpr std::array<std::string_view, 17> htmlTags = {"<!DOCTYPE HTML",
                                                                "<HTML",
                                                                "<HEAD",
                                                                "<SCRIPT",
                                                                "<IFRAME",
                                                                "<H1",
                                                                "<DIV",
                                                                "<FONT",
                                                                "<TABLE",
                                                                "<A",
                                                                "<STYLE",
                                                                "<TITLE",
                                                                "<B",
                                                                "<BODY",
                                                                "<BR",
                                                                "<P",
                                                                "<!--"};
  for (std::string_view tag : htmlTags) {
    // The strict size test makes sure there is a byte after the tag to look at. "<br>" fails the
    // "<B" entry because 'r' follows, then matches "<BR".
    if (startsWithFold(rest, tag) && rest.size() > tag.size() &&
        (rest[tag.size()] == ' ' || rest[tag.size()] == '>'))
      return "text/html; charset=utf-8";
  }
  if (rest.starts_with("<?xml")) return "text/xml; charset=utf-8";
  // Tab, line feed, form feed, carriage return and escape (0x1B) pass as text, and so do bytes
  // from 0x80 up, which keeps UTF-8 out of the binary case.
  for (unsigned char c : head) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

// "/a%20b?x=1" gives the path "/a b" and the raw query "x=1". The "*" and CONNECT forms return
// early and set only the path, leaving the query fields as they were.
bool parseTarget(std::string_view method, std::string_view target, Request& out) {
  std::string_view rest = target;
  if (rest == "*") {
    out.path.assign(1, '*');
    return true;
  }
  if (!rest.starts_with("/")) {
    if (method == "CONNECT" && rest.find('/') == std::string_view::npos) {
      out.path.clear();  // authority form: no path at all
      return true;
    }
    // Absolute form: drop the scheme and the authority.
    size_t scheme = rest.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return false;
    rest.remove_prefix(scheme + 3);
    size_t slash = rest.find_first_of("/?");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  // The split comes before decoding, so an escaped question mark (%3F) in the path does not start
  // a query.
  size_t q = rest.find('?');
  out.hasQuery = q != std::string_view::npos;
  out.rawQuery = out.hasQuery ? std::string(rest.substr(q + 1)) : std::string();
  std::string_view rawPath = rest.substr(0, q);
  out.path.clear();
  // The decoder appends, hence the clear before it. When it fails, the query fields have already
  // been set.
  return appendPercentDecoded(rawPath, out.path);
}

}  // namespace wendlow::server
