/*
 * Builds the head of a reply as text and collects a parsed request into a Request. RequestParser's
 * callbacks fill the Request it was given, and checkFraming judges the header list they leave
 * behind, so it needs the complete head, with repeated fields kept as separate entries in arrival
 * order. The reply side works from a Response and a body size, and takes its date from a cache
 * held per thread.
 */
#include "cmd/server/wire_format.h"

#include <array>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include "wendlow/base/case_fold.h"

namespace wendlow::server {

namespace asio = boost::asio;
namespace http = boost::beast::http;

std::string lowerFirst(std::string text) {
  // Only ASCII capitals change: 'A' is 65 and becomes 97, 'a'. The empty check comes first because
  // there may be no character to test.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

// The view points into this thread's buffer, which a later call on the same thread may rewrite, so
// copy the text before then.
std::string_view httpDate() {
  // One text per second and thread: formatting it costs more than a reply head.
  thread_local std::time_t formatted = 0;
  thread_local std::array<char, 64> text{};
  thread_local size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != formatted) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    length = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    formatted = now;
  }
  return {text.data(), length};
}

std::string endpointText(const asio::ip::tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  // Unmapped before the host text is made, so that the second is_v6 test below sees an IPv4
  // address and adds no brackets.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  std::string host = address.to_string();
  if (address.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(endpoint.port());
}

// The same text ends the status line and forms the body: for 400 it is "400 Bad Request", 15
// bytes, which is the Content-Length sent.
std::string plainReply(int status) {
  std::string text = std::to_string(status) + " " + std::string(statusText(status));
  return "HTTP/1.1 " + text +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

std::string responseHead(const Response& response, bool http11, bool close, bool keepAliveHeader) {
  return responseHead(response, response.body.size(), http11, close, keepAliveHeader);
}

std::string responseHead(const Response& response, size_t bodySize, bool http11, bool close,
                         bool keepAliveHeader) {
  std::string head;
  head.reserve(256);
  head += http11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  head += std::to_string(response.status);
  head += ' ';
  head += statusText(response.status);
  head += "\r\n";
  bool hasType = false;
  for (const auto& [name, value] : response.headers) {
    if (equalFold(name, "Content-Type")) hasType = true;
    head += name;
    head += ": ";
    // A line break inside a value would start a new header.
    for (char c : value) head += (c == '\r' || c == '\n') ? ' ' : c;
    head += "\r\n";
  }
  // Sniffing needs the bytes themselves: with a size given but the body still empty, no type is
  // added.
  if (!hasType && bodySize > 0 && !response.body.empty()) {
    head += "Content-Type: ";
    head += detectContentType(response.body);
    head += "\r\n";
  }
  // close wins over keepAliveHeader. With neither set no Connection field is written and the
  // version's default holds: HTTP/1.1 stays open, HTTP/1.0 closes.
  if (close) {
    head += "Connection: close\r\n";
  } else if (keepAliveHeader) {
    head += "Connection: keep-alive\r\n";
  }
  head += "Content-Length: ";
  head += std::to_string(bodySize);
  head += "\r\nDate: ";
  head += httpDate();
  head += "\r\n\r\n";
  return head;
}

namespace {

bool isOptionalSpace(char c) { return c == ' ' || c == '\t'; }

// The codings of every Transfer-Encoding field, in order, without
// parameters; empty list elements are skipped.
std::vector<std::string_view> transferCodings(const Request& request) {
  // The views point into the request's header values, so they hold only while those headers stay
  // unchanged.
  std::vector<std::string_view> codings;
  for (const auto& [name, value] : request.headers) {
    if (!equalFold(name, "Transfer-Encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      // Without a comma the rest must become empty: npos + 1 wraps to 0, which would give the same
      // text again and never end the loop.
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (size_t semicolon = item.find(';'); semicolon != std::string_view::npos)
        item = item.substr(0, semicolon);
      while (!item.empty() && isOptionalSpace(item.front())) item.remove_prefix(1);
      while (!item.empty() && isOptionalSpace(item.back())) item.remove_suffix(1);
      // " gzip;q=1, , chunked" yields gzip and chunked.
      if (!item.empty()) codings.push_back(item);
    }
  }
  return codings;
}

bool isKnownCompression(std::string_view coding) {
  for (std::string_view known : {"gzip", "x-gzip", "deflate", "compress", "x-compress"})
    if (equalFold(coding, known)) return true;
  return false;
}

size_t countHeader(const Request& request, std::string_view name) {
  size_t count = 0;
  for (const auto& [key, value] : request.headers) count += equalFold(key, name);
  return count;
}

}  // namespace

std::optional<FramingRefusal> checkFraming(const Request& request, int version) {
  if (countHeader(request, "Host") > 1) return FramingRefusal{400, "more than one Host header"};
  bool hasTransferEncoding = countHeader(request, "Transfer-Encoding") > 0;
  if (!hasTransferEncoding) return std::nullopt;
  if (version < 11)
    return FramingRefusal{400, "Transfer-Encoding is not allowed in an HTTP/1.0 request"};
  if (countHeader(request, "Content-Length") > 0)
    return FramingRefusal{400, "Transfer-Encoding and Content-Length together"};
  std::vector<std::string_view> codings = transferCodings(request);
  // Only a final chunked marks where the body ends. The list is empty for a value such as ",", and
  // testing that first keeps back() valid.
  if (codings.empty() || !equalFold(codings.back(), "chunked"))
    return FramingRefusal{400, "the last transfer coding is not chunked"};
  codings.pop_back();
  // Each path through the loop body returns, so the first coding before the final chunked decides:
  // "gzip, chunked" gives 501, "chunked, chunked" 400, and a lone "chunked" skips the loop and is
  // accepted.
  for (std::string_view coding : codings) {
    std::string name(coding);
    if (equalFold(coding, "chunked")) return FramingRefusal{400, "chunked more than once"};
    if (isKnownCompression(coding))
      return FramingRefusal{501, "transfer coding " + name + " is not supported"};
    return FramingRefusal{400, "unknown transfer coding " + name};
  }
  return std::nullopt;
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int version,
                                    error_code&) {
  // Copied, since the parser's views last only for the call.
  request_.method.assign(method.data(), method.size());
  request_.target.assign(target.data(), target.size());
  version_ = version;
}

void RequestParser::on_field_impl(http::field, string_view name, string_view value, error_code&) {
  if (headerDone_) return;  // trailers of a chunked body are not headers
  request_.headers.emplace_back(std::string(name.data(), name.size()),
                                std::string(value.data(), value.size()));
}

// Returns the full size even when the bytes are dropped, because the parser takes the result as
// the number consumed.
size_t RequestParser::on_body_impl(string_view body, error_code&) {
  if (keepBody_) request_.body.append(body.data(), body.size());
  return body.size();
}

// Receives chunk contents without their size lines, so a chunked body is stored just like one sent
// with Content-Length.
size_t RequestParser::on_chunk_body_impl(uint64_t, string_view body, error_code&) {
  if (keepBody_) request_.body.append(body.data(), body.size());
  return body.size();
}

}  // namespace wendlow::server
