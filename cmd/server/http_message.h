#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendlow::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ServiceState;
class ReplyStream;

// One request as the handlers see it: the connection loop fills it, the
// handlers only read it.
struct Request {
  std::string method;     // exactly as sent ("post" is not "POST")
  std::string target;     // the request target as sent
  std::string path;       // percent-decoded path, used for routing and logs
  std::string rawQuery;   // after the first "?", undecoded; empty when none
  bool hasQuery = false;  // "?" present (possibly with an empty query)
  HeaderList headers;     // in arrival order
  std::string body;
  // The body went past the route's limit; `body` holds only its first bytes.
  bool bodyTooLarge = false;
  std::string remoteAddr;  // "host:port", IPv6 hosts in brackets
  // The server the request came through; null outside a server.
  const ServiceState* service = nullptr;
  // Where a long reply may be sent from while it is written; null when the
  // reply is sent once the handler returns.
  ReplyStream* stream = nullptr;

  // First value of a header, matched without regard to case; empty if absent.
  std::string_view header(std::string_view name) const;
};

// One reply: status, headers in the order they are written, body, and
// whether the connection closes after it.
struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;
  bool close = false;

  void setHeader(std::string name, std::string value);
  // Value of a header set by the handler, or nullptr.
  const std::string* findHeader(std::string_view name) const;
};

// The error reply: plain-text message followed by a line feed.
Response errorReply(int status, std::string_view message);

// Reason phrase of a status code.
std::string_view statusText(int status);

// The content type the server sends for a body whose handler set none,
// decided from its first bytes.
std::string_view detectContentType(std::string_view body);

// Splits a request target into its decoded path and raw query. Fails (false)
// on a malformed percent escape or a target of an unknown form.
bool parseTarget(std::string_view method, std::string_view target, Request& out);

}  // namespace wendlow::server
