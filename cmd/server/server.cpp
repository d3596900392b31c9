/*
 * Runs a server from binding to its end. listen() parses the address, opens one socket and gives
 * each event loop a listener on it; serve() then starts one thread per loop and blocks until all
 * of them have ended. Work on a loop's listener or connections is posted to that loop, so it runs
 * on the loop's own thread. shutdown() and fail() both finish in stop(), whose posted task closes
 * the connections and stops each loop, which is what lets serve() return. listen() has to succeed
 * before serve().
 */
#include "cmd/server/server.h"

#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "cmd/server/connection.h"
#include "cmd/server/deep_thread.h"
#include "cmd/server/listener.h"
#include "cmd/server/logger.h"
#include "cmd/server/memory_release.h"
#include "cmd/server/server_core.h"
#include "cmd/server/wire_format.h"

namespace wendlow::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// %g drops trailing zeros: 30.0 gives "30s" and 1.5 gives "1.5s".
std::string secondsText(std::chrono::duration<double> seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%gs", seconds.count());
  return text;
}

}  // namespace

Server::Server(Handler handler, Policy policy, Limits limits)
    : core_(std::make_unique<ServerCore>(std::move(handler), std::move(policy), limits)) {}

Server::~Server() {
  stop();
  listeners_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
}

const Limits& Server::limits() const { return core_->limits; }

std::string Server::boundAddress() const {
  // Cutting at the last colon leaves the colons of an IPv6 host alone: "[::1]:0" bound to port
  // 50123 gives "[::1]:50123".
  size_t colon = address_.rfind(':');
  return address_.substr(0, colon) + ":" + std::to_string(port_);
}

Result<void> Server::listen(std::string_view address) {
  address_ = std::string(address);
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos)
    return wendlow::fail("listen tcp " + address_ + ": missing port in address");
  std::string host(address.substr(0, colon));
  // make_address() takes an IPv6 address without brackets, so "[::1]:8080" is looked up as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned long portNumber = 0;
  try {
    size_t used = 0;
    std::string portText(address.substr(colon + 1));
    portNumber = std::stoul(portText, &used);
    // stoul stops at the first character that is no digit: for "80x" it returns 80 with `used` 2
    // of 3, which the catch below reports like a text without digits.
    if (used != portText.size()) throw std::invalid_argument(portText);
  } catch (const std::exception&) {
    return wendlow::fail("listen tcp " + address_ + ": invalid port");
  }
  // Checked before the casts to uint16_t, which would turn 65536 into 0, a port chosen by the
  // system.
  if (portNumber > 65535) return wendlow::fail("listen tcp " + address_ + ": invalid port");

  boost::system::error_code ec;
  tcp::endpoint endpoint;
  if (host.empty()) {
    endpoint = tcp::endpoint(tcp::v6(), static_cast<uint16_t>(portNumber));
  } else {
    auto ip = asio::ip::make_address(host, ec);
    if (ec) return wendlow::fail("listen tcp " + address_ + ": lookup " + host + ": no such host");
    endpoint = tcp::endpoint(ip, static_cast<uint16_t>(portNumber));
  }
  tcp::acceptor acceptor(core_->loops[0]->io);
  acceptor.open(endpoint.protocol(), ec);
  if (ec && host.empty()) {
    // No IPv6 here: every IPv4 interface then.
    endpoint = tcp::endpoint(tcp::v4(), static_cast<uint16_t>(portNumber));
    ec.clear();
    acceptor.open(endpoint.protocol(), ec);
  }
  if (ec) return wendlow::fail("listen tcp " + address_ + ": socket: " + lowerFirst(ec.message()));
  // With v6_only off, the one IPv6 wildcard socket takes IPv4 connections too. It has to be set
  // before bind().
  if (endpoint.protocol() == tcp::v6() && host.empty())
    acceptor.set_option(asio::ip::v6_only(false), ec);
  acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (ec) {
    // The text is taken first because close() overwrites `ec`.
    std::string reason = lowerFirst(ec.message());
    acceptor.close(ec);
    return wendlow::fail("listen tcp " + address_ + ": bind: " + reason);
  }
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return wendlow::fail("listen tcp " + address_ + ": listen: " + lowerFirst(ec.message()));
  port_ = acceptor.local_endpoint().port();

  // Every loop accepts from the same socket, through its own descriptor.
  auto onFatal = [this](std::string message) { fail(std::move(message)); };
  for (size_t i = 0; i < core_->loops.size(); ++i) {
    EventLoop& loop = *core_->loops[i];
    tcp::acceptor own(loop.io);
    if (i == 0) {
      own = std::move(acceptor);
    } else {
      // listeners_[0] exists by now: the first pass moved the bound acceptor into it.
      int fd = ::dup(listeners_[0]->nativeHandle());
      if (fd < 0) return wendlow::fail("listen tcp " + address_ + ": " + std::strerror(errno));
      own.assign(endpoint.protocol(), fd, ec);
      if (ec) return wendlow::fail("listen tcp " + address_ + ": " + lowerFirst(ec.message()));
    }
    listeners_.push_back(
        std::make_shared<Listener>(*core_, loop, std::move(own), address_, onFatal));
  }
  return {};
}

// Only the first failure is kept, as later ones may just follow from it. It is stored before
// stop(), so serve() finds it once the threads are joined.
void Server::fail(std::string message) {
  {
    std::lock_guard lock(failureMutex_);
    if (!failure_) failure_ = std::move(message);
  }
  stop();
}

// Returns without waiting: each loop gets its own copy of `task`, run when its thread reaches it.
void Server::onLoops(std::function<void(size_t loop)> task) {
  for (size_t i = 0; i < core_->loops.size(); ++i)
    asio::post(core_->loops[i]->io, [task, i] { task(i); });
}

Result<void> Server::serve() {
  if (listeners_.empty()) return wendlow::fail("serve: not listening");
  // The flag is never reset, so a server serves once.
  if (serving_.exchange(true)) return wendlow::fail("serve: already serving");
  using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
  // The guards keep run() from returning while a loop has nothing to do; io.stop() ends it despite
  // them.
  std::vector<Guard> guards;
  for (auto& loop : core_->loops) guards.emplace_back(loop->io.get_executor());
  for (auto& listener : listeners_)
    asio::post(listener->executor(), [listener] { listener->start(); });
  memoryRelease_ = std::make_shared<MemoryRelease>(core_->loops[0]->io, core_->metrics);
  asio::post(core_->loops[0]->io, [release = memoryRelease_] { release->start(); });
  auto run = [](asio::io_context& io) {
    for (;;) {
      try {
        // An exception from a handler leaves run() but does not stop the context, so the next pass
        // goes on with the remaining work.
        io.run();
        return;
      } catch (const std::exception& e) {
        logLine(std::string("event loop fault: ") + e.what());
      }
    }
  };
  // Small conversions run on the loops: their threads get deep stacks.
  std::vector<DeepThread> threads;
  threads.reserve(core_->loops.size());
  try {
    for (auto& loop : core_->loops)
      threads.emplace_back("an event-loop thread", [&run, &io = loop->io] { run(io); });
  } catch (const std::exception& e) {
    // Ends the loops whose threads did start; without it the join below would wait for them
    // forever.
    fail(e.what());
  }
  threads.clear();  // joins each
  std::lock_guard lock(failureMutex_);
  if (failure_) return wendlow::fail(*failure_);
  return {};
}

void Server::stop() {
  // Only the first call posts the task, so repeated calls, such as the destructor's, do nothing
  // more.
  if (stopping_.exchange(true)) return;
  onLoops([this](size_t i) {
    if (i < listeners_.size()) listeners_[i]->stop();
    if (i == 0 && memoryRelease_) memoryRelease_->stop();
    EventLoop& loop = *core_->loops[i];
    // close() takes each connection out of the set.
    while (!loop.connections.empty()) (*loop.connections.begin())->close();
    // Last, since handlers still queued on a stopped loop are not run.
    loop.io.stop();
  });
}

// Blocks its caller for up to `grace`, so it must not run on a loop's thread: the requests of that
// loop could not finish meanwhile.
void Server::shutdown(std::chrono::duration<double> grace) {
  if (stopping_) return;
  // Set before the loops are told, so health checks on connections still open already get a 503.
  core_->state.draining = true;
  logLine("shutting down: no new connections; " + std::to_string(core_->openConnections.load()) +
          " open, " + std::to_string(core_->metrics.requestsInFlight()) + " requests in flight");
  onLoops([this](size_t i) {
    if (i < listeners_.size()) listeners_[i]->stop();
    EventLoop& loop = *core_->loops[i];
    // A copy, because closing a connection takes it out of the set and would invalidate an
    // iterator to it.
    std::vector<Connection*> open(loop.connections.begin(), loop.connections.end());
    for (Connection* connection : open) connection->closeIfIdle();
  });
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(grace);
  // Polled every 20 ms, so the wait can outlast the deadline by about one sleep.
  while (core_->openConnections.load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  size_t left = core_->openConnections.load();
  if (left == 0) {
    logLine("shutdown: every request finished");
  } else {
    logLine("shutdown: the grace period of " + secondsText(grace) + " ended; closing " +
            std::to_string(left) + " connections");
  }
  // Needed even with no connection left: the guards would otherwise keep the loops, and serve(),
  // running.
  stop();
}

}  // namespace wendlow::server
