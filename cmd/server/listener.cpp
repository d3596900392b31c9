#include "cmd/server/listener.h"

#include <sys/socket.h>

#include <algorithm>

#include "cmd/server/connection.h"
#include "cmd/server/logger.h"
#include "cmd/server/wire_format.h"

namespace wendlow::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto firstPause = std::chrono::milliseconds(10);
constexpr auto longestPause = std::chrono::milliseconds(1000);

// Failures that pass once connections close or memory frees up.
bool isTransient(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors || ec.value() == ENFILE ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

tcp protocolOf(const tcp::acceptor& acceptor) {
  boost::system::error_code ignored;
  return acceptor.local_endpoint(ignored).protocol();
}

}  // namespace

Listener::Listener(ServerCore& core, EventLoop& loop, tcp::acceptor acceptor, std::string address,
                   FatalError onFatal)
    : core_(core),
      loop_(loop),
      acceptor_(std::move(acceptor)),
      timer_(loop.io),
      address_(std::move(address)),
      onFatal_(std::move(onFatal)),
      protocol_(protocolOf(acceptor_)) {}

void Listener::stop() {
  stopped_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  timer_.cancel();
}

void Listener::accept() {
  // The accept itself reports the peer's address: no lookup afterwards.
  acceptor_.async_accept(
      loop_.io, peer_,
      [self = shared_from_this()](const boost::system::error_code& ec, tcp::socket socket) {
        self->onAccept(ec, std::move(socket));
      });
}

void Listener::onAccept(const boost::system::error_code& ec, tcp::socket socket) {
  if (stopped_) return;
  if (ec) {
    if (isTransient(ec)) {
      pause(ec);
    } else if (ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
               ec == asio::error::try_again) {
      accept();
    } else {
      onFatal_("accept tcp " + address_ + ": " + lowerFirst(ec.message()));
    }
    return;
  }
  backoff_ = std::chrono::milliseconds(0);
  if (core_.openConnections.fetch_add(1, std::memory_order_relaxed) >=
      core_.limits.maxConnections) {
    core_.openConnections.fetch_sub(1, std::memory_order_relaxed);
    refuseOverCap(socket);
  } else {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    serve(std::move(socket), endpointText(peer_));
  }
  accept();
}

void Listener::serve(tcp::socket socket, std::string remote) {
  EventLoop& target = core_.loopForNewConnection(loop_);
  if (&target == &loop_) {
    std::make_shared<Connection>(core_, loop_, std::move(socket), std::move(remote))->start();
    return;
  }
  // The descriptor moves to the other loop's reactor; a socket that never
  // gets there (the server stops first) is closed with the posted task.
  boost::system::error_code ec;
  tcp::socket moved(target.io);
  int fd = socket.release(ec);
  if (!ec) moved.assign(protocol_, fd, ec);
  if (ec) {
    core_.openConnections.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  target.load.fetch_add(1, std::memory_order_relaxed);  // counted now: the next accept sees it
  asio::post(target.io, [core = &core_, loop = &target, socket = std::move(moved),
                         remote = std::move(remote)]() mutable {
    loop->load.fetch_sub(1, std::memory_order_relaxed);  // Connection::start counts it again
    auto connection =
        std::make_shared<Connection>(*core, *loop, std::move(socket), std::move(remote));
    connection->start();
    if (core->state.draining.load(std::memory_order_relaxed)) connection->closeIfIdle();
  });
}

void Listener::refuseOverCap(tcp::socket& socket) {
  core_.metrics.countRefusal(Refusal::ConnectionCap);
  Response response = errorReply(503, "server busy: too many open connections; try again");
  response.headers.emplace_back("Retry-After", "1");
  std::string reply = responseHead(response, true, true, false) + response.body;
  // One try without waiting: a client that cannot take it now gets the close.
  (void)::send(socket.native_handle(), reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

void Listener::pause(const boost::system::error_code& ec) {
  backoff_ = backoff_.count() == 0 ? firstPause : std::min(backoff_ * 2, longestPause);
  // Every loop pauses; one line a second tells it.
  int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  int64_t last = core_.acceptFailureLoggedAt.load();
  if (now - last >= 1000 && core_.acceptFailureLoggedAt.compare_exchange_strong(last, now))
    logLine("cannot accept connections: " + lowerFirst(ec.message()) + "; trying again in " +
            std::to_string(backoff_.count()) + "ms");
  timer_.expires_after(backoff_);
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& waited) {
    if (!waited && !self->stopped_) self->accept();
  });
}

}  // namespace wendlow::server
