#include "cmd/server/server.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <thread>

#include "cmd/server/logger.h"
#include "wendlow/base/case_fold.h"

namespace wendlow::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Go's default: a megabyte of header plus a little slack for the request line.
constexpr uint32_t headerLimit = (1u << 20) + 4096;
// A body that no handler reads is drained up to this size to keep the
// connection; a larger one closes it.
constexpr uint64_t discardLimit = 256 << 10;
// "No limit" for the body parser (its empty limit compares as exceeded).
constexpr uint64_t noBodyLimit = std::numeric_limits<uint64_t>::max();
// The deepest documents nest 10000 levels; recursive decoding needs room.
constexpr size_t connectionStackSize = size_t{256} << 20;
// The most of an announced body length that is allocated before it arrives.
constexpr uint64_t bodyReserveCap = uint64_t{16} << 20;

std::string lowerFirst(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, n);
}

std::string endpointText(const tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  std::string host = address.to_string();
  if (address.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(endpoint.port());
}

// A bare reply for requests that never reach a handler.
std::string plainReply(int status) {
  std::string text = std::to_string(status) + " " + std::string(statusText(status));
  return "HTTP/1.1 " + text +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

bool hasHeader(const Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (equalFold(key, name)) return true;
  return false;
}

bool isDisconnect(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == asio::error::operation_aborted ||
         ec == asio::error::bad_descriptor || ec == asio::error::not_connected;
}

// Closes after a reply so that the client still reads it: stop sending,
// then swallow what it is still sending (an oversized upload) for a while,
// because closing with unread input resets the connection.
void lingeringClose(tcp::socket& socket) {
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  int fd = socket.native_handle();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::array<char, 64 * 1024> sink;
  uint64_t drained = 0;
  while (drained < (uint64_t{64} << 20)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    drained += static_cast<uint64_t>(n);
  }
  socket.close(ignored);
}

// Fills a Request straight from the wire. Header fields go into the
// request's own list, so one field may be as large as the whole head.
class RequestParser : public http::basic_parser<true> {
 public:
  explicit RequestParser(Request& request) : request_(request) {}
  int version() const { return version_; }
  // Whether body bytes are kept (false: they are read and dropped).
  void keepBody(bool keep) { keepBody_ = keep; }

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, beast::error_code&) override {
    request_.method.assign(method.data(), method.size());
    request_.target.assign(target.data(), target.size());
    version_ = version;
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                     beast::error_code&) override {
    if (headerDone_) return;  // trailers of a chunked body are not headers
    request_.headers.emplace_back(std::string(name.data(), name.size()),
                                  std::string(value.data(), value.size()));
  }
  void on_header_impl(beast::error_code&) override { headerDone_ = true; }
  void on_body_init_impl(const boost::optional<uint64_t>& length, beast::error_code&) override {
    if (keepBody_ && length)
      request_.body.reserve(static_cast<size_t>(std::min(*length, bodyReserveCap)));
  }
  size_t on_body_impl(beast::string_view body, beast::error_code&) override {
    if (keepBody_) request_.body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(uint64_t, beast::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(uint64_t, beast::string_view body, beast::error_code&) override {
    if (keepBody_) request_.body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  Request& request_;
  int version_ = 11;
  bool keepBody_ = false;
  bool headerDone_ = false;
};

}  // namespace

std::string responseHead(const Response& response, bool http11, bool close, bool keepAliveHeader) {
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
  if (!hasType && !response.body.empty()) {
    head += "Content-Type: ";
    head += detectContentType(response.body);
    head += "\r\n";
  }
  if (close) {
    head += "Connection: close\r\n";
  } else if (keepAliveHeader) {
    head += "Connection: keep-alive\r\n";
  }
  head += "Content-Length: ";
  head += std::to_string(response.body.size());
  head += "\r\nDate: ";
  head += httpDate();
  head += "\r\n\r\n";
  return head;
}

struct Server::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

struct Server::Connection {
  Server* server;
  tcp::socket socket;
  std::string remote;
};

Server::Server(Handler handler, Policy policy)
    : handler_(std::move(handler)), policy_(std::move(policy)), impl_(std::make_unique<Impl>()) {}

Server::~Server() { stop(); }

Result<void> Server::listen(std::string_view address) {
  address_ = std::string(address);
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    return fail("listen tcp " + address_ + ": missing port in address");
  std::string host(address.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned long portNumber = 0;
  try {
    portNumber = std::stoul(std::string(address.substr(colon + 1)));
  } catch (const std::exception&) {
    return fail("listen tcp " + address_ + ": invalid port");
  }
  if (portNumber > 65535) return fail("listen tcp " + address_ + ": invalid port");

  beast::error_code ec;
  tcp::endpoint endpoint;
  if (host.empty()) {
    endpoint = tcp::endpoint(tcp::v6(), static_cast<uint16_t>(portNumber));
  } else {
    auto ip = asio::ip::make_address(host, ec);
    if (ec) return fail("listen tcp " + address_ + ": lookup " + host + ": no such host");
    endpoint = tcp::endpoint(ip, static_cast<uint16_t>(portNumber));
  }
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec && host.empty()) {
    // No IPv6 here: every IPv4 interface then.
    endpoint = tcp::endpoint(tcp::v4(), static_cast<uint16_t>(portNumber));
    ec.clear();
    acceptor.open(endpoint.protocol(), ec);
  }
  if (ec) return fail("listen tcp " + address_ + ": socket: " + lowerFirst(ec.message()));
  if (endpoint.protocol() == tcp::v6() && host.empty())
    acceptor.set_option(asio::ip::v6_only(false), ec);
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) {
    std::string reason = lowerFirst(ec.message());
    acceptor.close(ec);
    return fail("listen tcp " + address_ + ": bind: " + reason);
  }
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen tcp " + address_ + ": listen: " + lowerFirst(ec.message()));
  port_ = acceptor.local_endpoint().port();
  return {};
}

Result<void> Server::serve() {
  auto& acceptor = impl_->acceptor;
  if (!acceptor.is_open()) return fail("serve: not listening");
  auto backoff = std::chrono::milliseconds(0);
  while (!stopping_) {
    tcp::socket socket(impl_->io);
    beast::error_code ec;
    acceptor.accept(socket, ec);
    if (stopping_) return {};
    if (ec) {
      // Out of descriptors or memory passes; wait and try again.
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_memory || ec == asio::error::connection_aborted ||
          ec == asio::error::interrupted || ec.value() == ENFILE) {
        backoff = backoff.count() == 0 ? std::chrono::milliseconds(5)
                                       : std::min(backoff * 2, std::chrono::milliseconds(1000));
        logLine("http: Accept error: " + lowerFirst(ec.message()) + "; retrying in " +
                std::to_string(backoff.count()) + "ms");
        std::this_thread::sleep_for(backoff);
        continue;
      }
      return fail("accept tcp " + address_ + ": " + lowerFirst(ec.message()));
    }
    backoff = std::chrono::milliseconds(0);
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) continue;  // already gone
    socket.set_option(tcp::no_delay(true), ec);
    auto connection =
        std::make_unique<Connection>(Connection{this, std::move(socket), endpointText(peer)});
    int fd = connection->socket.native_handle();
    {
      std::lock_guard lock(mutex_);
      openSockets_.insert(fd);
      ++activeConnections_;
      if (stopping_) ::shutdown(fd, SHUT_RDWR);  // stop() has already swept the list
    }
    // One thread per connection, with a deep stack.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, connectionStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &Server::connectionThread, connection.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      logLine("http: cannot serve " + connection->remote + ": " + lowerFirst(std::strerror(rc)));
      std::lock_guard lock(mutex_);
      openSockets_.erase(fd);
      --activeConnections_;
      idle_.notify_all();
      continue;  // the socket closes with `connection`
    }
    connection.release();  // the thread owns it now
  }
  return {};
}

void Server::stop() {
  if (stopping_.exchange(true)) return;
  if (impl_->acceptor.is_open()) {
    // Wakes a blocked accept.
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  }
  std::unique_lock lock(mutex_);
  for (int fd : openSockets_) ::shutdown(fd, SHUT_RDWR);
  idle_.wait(lock, [&] { return activeConnections_ == 0; });
}

void* Server::connectionThread(void* arg) {
  std::unique_ptr<Connection> connection(static_cast<Connection*>(arg));
  Server* server = connection->server;
  int fd = connection->socket.native_handle();
  try {
    server->serveConnection(*connection);
  } catch (const std::exception& e) {
    logLine("http: panic serving " + connection->remote + ": " + e.what());
  } catch (...) {
    logLine("http: panic serving " + connection->remote + ": unknown exception");
  }
  {
    std::lock_guard lock(server->mutex_);
    server->openSockets_.erase(fd);
  }
  beast::error_code ignored;
  connection->socket.close(ignored);
  connection.reset();
  std::lock_guard lock(server->mutex_);
  --server->activeConnections_;
  server->idle_.notify_all();
  return nullptr;
}

void Server::serveConnection(Connection& connection) {
  tcp::socket& socket = connection.socket;
  beast::flat_buffer buffer;
  auto writeRaw = [&](std::string_view bytes) {
    beast::error_code ec;
    asio::write(socket, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  };
  for (;;) {
    // Read the request head.
    Request request;
    request.remoteAddr = connection.remote;
    RequestParser parser(request);
    parser.header_limit(headerLimit);
    parser.body_limit(noBodyLimit);
    beast::error_code ec;
    http::read_header(socket, buffer, parser, ec);
    if (ec) {
      if (isDisconnect(ec)) return;
      writeRaw(plainReply(ec == http::error::header_limit ? 431 : 400));
      lingeringClose(socket);
      return;
    }
    bool http11 = parser.version() >= 11;
    if (!parseTarget(request.method, request.target, request) ||
        (http11 && !hasHeader(request, "Host"))) {
      writeRaw(plainReply(400));
      lingeringClose(socket);
      return;
    }
    bool close = !parser.keep_alive();

    // Read the body as far as its handler wants it.
    if (!parser.is_done()) {
      BodyPolicy policy = policy_(request);
      bool expectContinue = http11 && equalFold(request.header("Expect"), "100-continue");
      if (!policy.wanted && expectContinue) {
        close = true;  // never asked for, never read
      } else {
        if (expectContinue && !writeRaw("HTTP/1.1 100 Continue\r\n\r\n")) return;
        std::optional<uint64_t> limit =
            policy.wanted ? policy.limit : std::optional<uint64_t>(discardLimit);
        auto length = parser.content_length();
        if (limit && length && *length > *limit) {
          // Too large as announced: the handler sees the first `limit` bytes.
          close = true;
          if (policy.wanted) {
            request.bodyTooLarge = true;
            size_t want = static_cast<size_t>(*limit);
            size_t have = std::min(buffer.size(), want);
            request.body.reserve(want);
            request.body.append(static_cast<const char*>(buffer.data().data()), have);
            buffer.consume(have);
            request.body.resize(want);
            size_t got = have;
            while (got < want) {
              size_t n = socket.read_some(asio::buffer(request.body.data() + got, want - got), ec);
              if (ec) break;
              got += n;
            }
            request.body.resize(got);
          }
        } else {
          parser.keepBody(policy.wanted);
          parser.body_limit(limit.value_or(noBodyLimit));
          http::read(socket, buffer, parser, ec);
          if (ec == http::error::body_limit) {
            close = true;
            request.bodyTooLarge = policy.wanted;
          } else if (ec) {
            if (isDisconnect(ec)) return;
            writeRaw(plainReply(400));
            lingeringClose(socket);
            return;
          }
        }
      }
    }

    // Handle; a fault ends this request and its connection only.
    Response response = handler_(request);
    close = close || response.close;

    std::string head = responseHead(response, http11, close, !http11 && !close);
    std::array<asio::const_buffer, 2> out{asio::buffer(head), asio::buffer(response.body)};
    if (request.method == "HEAD") out[1] = asio::const_buffer();
    asio::write(socket, out, ec);
    if (ec) return;
    if (close) {
      lingeringClose(socket);
      return;
    }
  }
}

}  // namespace wendlow::server
