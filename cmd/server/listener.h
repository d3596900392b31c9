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
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  using FatalError = std::function<void(std::string message)>;

  Listener(ServerCore& core, EventLoop& loop, boost::asio::ip::tcp::acceptor acceptor,
           std::string address, FatalError onFatal);
  void start() { accept(); }
  void stop();
  boost::asio::any_io_executor executor() { return acceptor_.get_executor(); }

 private:
  void accept();
  void onAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
  void pause(const boost::system::error_code& ec);
  void refuseOverCap(boost::asio::ip::tcp::socket& socket);
  // Starts the connection on this loop or hands it to a less busy one.
  void serve(boost::asio::ip::tcp::socket socket, std::string remote);

  ServerCore& core_;
  EventLoop& loop_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer timer_;
  std::string address_;
  FatalError onFatal_;
  std::chrono::milliseconds backoff_{0};
  bool stopped_ = false;
  boost::asio::ip::tcp protocol_;        // of the accepted sockets
  boost::asio::ip::tcp::endpoint peer_;  // of the connection being accepted
};

}  // namespace wendlow::server
