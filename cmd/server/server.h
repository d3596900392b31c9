#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cmd/server/http_message.h"
#include "cmd/server/router.h"
#include "wendlow/base/error.h"

namespace wendlow::server {

// The head of a reply as written on the wire: status line, the handler's
// headers in order, then Content-Type (sniffed when the handler set none),
// Connection, Content-Length and Date.
std::string responseHead(const Response& response, bool http11, bool close, bool keepAliveHeader);

// An HTTP/1.1 server: one thread per connection, persistent connections, no
// time-outs. Handling is delegated to a pure function of the request.
class Server {
 public:
  using Handler = std::function<Response(const Request&)>;
  using Policy = std::function<BodyPolicy(const Request&)>;

  explicit Server(Handler handler = route, Policy policy = bodyPolicy);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens: ":8080" is every interface, "127.0.0.1:0" an
  // ephemeral loopback port.
  Result<void> listen(std::string_view address);
  uint16_t port() const { return port_; }

  // Accepts connections until stop() (then succeeds) or a failure.
  Result<void> serve();

  // Stops accepting, ends every open connection and waits for their threads.
  void stop();

 private:
  struct Impl;
  struct Connection;
  static void* connectionThread(void* arg);
  void serveConnection(Connection& connection);

  Handler handler_;
  Policy policy_;
  std::unique_ptr<Impl> impl_;
  std::string address_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  std::unordered_set<int> openSockets_;
  int activeConnections_ = 0;
};

}  // namespace wendlow::server
