#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/server/http_message.h"
#include "cmd/server/limits.h"
#include "cmd/server/router.h"
#include "wendlow/base/error.h"

namespace wendlow::server {

struct ServerCore;
class Listener;
class MemoryRelease;

// An HTTP/1.1 server: a fixed set of deep-stacked event-loop threads serve
// the connections (persistent, with time-outs and limits) and handle their
// small requests, a fixed pool of deep-stacked threads runs the large
// conversions. Handling is delegated to a pure function of the request.
class Server {
 public:
  using Handler = std::function<Response(Request&)>;
  using Policy = std::function<BodyPolicy(const Request&)>;

  explicit Server(Handler handler = routeOwned, Policy policy = bodyPolicy, Limits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens: ":8080" is every interface, "127.0.0.1:0" an
  // ephemeral loopback port.
  Result<void> listen(std::string_view address);
  uint16_t port() const { return port_; }
  // The address as given, with the port chosen by the system for port 0.
  std::string boundAddress() const;

  // Serves until stop() or shutdown() (then succeeds) or a failure.
  Result<void> serve();

  // Stops accepting and ends every open connection at once.
  void stop();

  // Stops accepting, closes idle connections, lets requests in flight
  // finish within `grace`, then ends what is left. Logs each step.
  void shutdown(std::chrono::duration<double> grace);

  const Limits& limits() const;

 private:
  // Whether sockets of this process may listen at one address together.
  bool canSharePort(boost::asio::ip::tcp protocol);
  Result<boost::asio::ip::tcp::acceptor> openListening(boost::asio::io_context& io,
                                                       boost::asio::ip::tcp::endpoint endpoint,
                                                       bool anyHost, bool sharePort);
  void onLoops(std::function<void(size_t loop)> task);
  void fail(std::string message);

  std::unique_ptr<ServerCore> core_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::shared_ptr<MemoryRelease> memoryRelease_;
  std::string address_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> serving_{false};
  std::mutex failureMutex_;
  std::optional<std::string> failure_;
};

}  // namespace wendlow::server
