#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "cmd/server/server_core.h"

namespace wendlow::server {

// Accepts connections for one event loop from its own listening socket
// (each loop has one, all at the server's address). At the connection cap
// a client gets 503 at once; when the process runs out of files the loop pauses, longer
// each time, instead of retrying at once, while open connections go on.
// Connections are taken from the socket in batches, each by one system
// call, and join the reactor of the loop that serves them, once they wait.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  using FatalError = std::function<void(std::string message)>;

  Listener(ServerCore& core, EventLoop& loop, boost::asio::ip::tcp::acceptor acceptor,
           std::string address, FatalError onFatal);
  void start();
  void stop();
  boost::asio::any_io_executor executor() { return acceptor_.get_executor(); }

 private:
  // Waits until the listening socket has connections to take.
  void awaitConnections();
  // Takes the connections waiting, up to a batch.
  void acceptSome();
  void onAccepted(int fd, const boost::asio::ip::tcp::endpoint& peer);
  void pause(const boost::system::error_code& ec);
  void refuseOverCap(int fd);
  // Starts the connection on this loop or hands it to a less busy one.
  void serve(int fd, std::string remote);

  ServerCore& core_;
  EventLoop& loop_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer timer_;
  std::string address_;
  FatalError onFatal_;
  std::chrono::milliseconds backoff_{0};
  bool stopped_ = false;
  // Whether accepted sockets take the listening socket's TCP_NODELAY,
  // found on the first; if not, each is given it.
  enum class NoDelay { Unknown, Inherited, PerSocket } noDelay_ = NoDelay::Unknown;
  boost::asio::ip::tcp protocol_;  // of the accepted sockets
};

}  // namespace wendlow::server
