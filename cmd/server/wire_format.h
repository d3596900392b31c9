#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/server/http_message.h"

namespace wendlow::server {

// The head of a reply as written on the wire: status line, the handler's
// headers in order, then Content-Type (sniffed when the handler set none),
// Connection, Content-Length and Date.
std::string responseHead(const Response& response, bool http11, bool close, bool keepAliveHeader);
// The same head for a body of `bodySize` bytes not in `response` (yet),
// whose handler set its Content-Type.
std::string responseHead(const Response& response, size_t bodySize, bool http11, bool close,
                         bool keepAliveHeader);

// A bare reply for requests that never reach a handler: "400 Bad Request"
// as plain text, closing the connection.
std::string plainReply(int status);

// The current time as an HTTP date, formatted once per second.
std::string_view httpDate();

// "host:port", IPv6 hosts in brackets, IPv4-mapped addresses as IPv4.
std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint);

// A system error text as it reads inside a sentence ("address already in use").
std::string lowerFirst(std::string text);

// Why a request head cannot be served safely: its body length is ambiguous
// or it names more than one host. Requests refused this way close their
// connection, so nothing hidden in a body is ever read as a request.
struct FramingRefusal {
  int status;           // 400, or 501 for a coding that is known but not supported
  std::string message;  // the error reply's text
};
std::optional<FramingRefusal> checkFraming(const Request& request, int version);

// Fills a Request straight from the wire. Header fields go into the
// request's own list, so one field may be as large as the whole head.
class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(Request& request) : request_(request) {}
  int version() const { return version_; }
  // Whether body bytes are kept (false: they are read and dropped).
  void keepBody(bool keep) { keepBody_ = keep; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  void on_request_impl(boost::beast::http::verb, string_view method, string_view target,
                       int version, error_code&) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field, string_view name, string_view value,
                     error_code&) override;
  void on_header_impl(error_code&) override { headerDone_ = true; }
  void on_body_init_impl(const boost::optional<uint64_t>&, error_code&) override {}
  size_t on_body_impl(string_view body, error_code&) override;
  void on_chunk_header_impl(uint64_t, string_view, error_code&) override {}
  size_t on_chunk_body_impl(uint64_t, string_view body, error_code&) override;
  void on_finish_impl(error_code&) override {}

  Request& request_;
  int version_ = 11;
  bool keepBody_ = false;
  bool headerDone_ = false;
};

}  // namespace wendlow::server
