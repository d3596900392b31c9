#include "cmd/server/listener.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cerrno>

#include "cmd/server/connection.h"
#include "cmd/server/logger.h"
#include "cmd/server/wire_format.h"

namespace wendlow::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto firstPause = std::chrono::milliseconds(10);
// Connections taken in one go before the loop's other work has a turn.
constexpr int acceptBatch = 64;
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

void Listener::start() {
  boost::system::error_code ignored;
  // Taken until none is left, which a blocking socket would wait for.
  acceptor_.non_blocking(true, ignored);
  // Accepted sockets get it from here, saving a call for each.
  acceptor_.set_option(tcp::no_delay(true), ignored);
  acceptSome();
}

void Listener::stop() {
  stopped_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  timer_.cancel();
}

void Listener::awaitConnections() {
  acceptor_.async_wait(
      tcp::acceptor::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
        if (self->stopped_) return;
        if (ec) {
          self->onFatal_("accept tcp " + self->address_ + ": " + lowerFirst(ec.message()));
          return;
        }
        self->acceptSome();
      });
}

void Listener::acceptSome() {
  for (int taken = 0; taken < acceptBatch; ++taken) {
    // The accept reports the peer's address: no lookup afterwards.
    tcp::endpoint peer;
    socklen_t length = static_cast<socklen_t>(peer.capacity());
    int fd =
        ::accept4(acceptor_.native_handle(), peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK) {
        awaitConnections();
        return;
      }
      // A connection that went away before it was taken, or an interrupted call.
      if (error == ECONNABORTED || error == EPROTO || error == EINTR) continue;
      boost::system::error_code ec(error, boost::asio::error::get_system_category());
      if (isTransient(ec)) {
        pause(ec);
      } else {
        onFatal_("accept tcp " + address_ + ": " + lowerFirst(ec.message()));
      }
      return;
    }
    peer.resize(length);
    onAccepted(fd, peer);
    if (stopped_) return;
  }
  // More may be waiting: the loop's other work goes first.
  asio::post(loop_.io, [self = shared_from_this()] {
    if (!self->stopped_) self->acceptSome();
  });
}

void Listener::onAccepted(int fd, const tcp::endpoint& peer) {
  backoff_ = std::chrono::milliseconds(0);
  if (core_.openConnections.fetch_add(1, std::memory_order_relaxed) >=
      core_.limits.maxConnections) {
    core_.openConnections.fetch_sub(1, std::memory_order_relaxed);
    refuseOverCap(fd);
    return;
  }
  if (noDelay_ == NoDelay::Unknown) {
    int value = 0;
    socklen_t size = sizeof value;
    bool inherited = ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 && value != 0;
    noDelay_ = inherited ? NoDelay::Inherited : NoDelay::PerSocket;
  }
  if (noDelay_ == NoDelay::PerSocket) {
    int one = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  serve(fd, endpointText(peer));
}

// The connection is served by this loop or handed to a less busy one; its
// socket joins that loop's reactor only when it first has to wait.
void Listener::serve(int fd, std::string remote) {
  EventLoop& target = core_.loopForNewConnection(loop_);
  auto connection = std::make_shared<Connection>(core_, target, fd, protocol_, std::move(remote));
  if (&target == &loop_) {
    connection->start();
    return;
  }
  // A connection that never gets there (the server stops first) closes its
  // socket with the posted task.
  target.load.fetch_add(1, std::memory_order_relaxed);  // counted now: the next accept sees it
  asio::post(target.io, [core = &core_, loop = &target, connection = std::move(connection)] {
    loop->load.fetch_sub(1, std::memory_order_relaxed);  // Connection::start counts it again
    connection->start();
    if (core->state.draining.load(std::memory_order_relaxed)) connection->closeIfIdle();
  });
}

void Listener::refuseOverCap(int fd) {
  core_.metrics.countRefusal(Refusal::ConnectionCap);
  Response response = errorReply(503, "server busy: too many open connections; try again");
  response.headers.emplace_back("Retry-After", "1");
  std::string reply = responseHead(response, true, true, false) + response.body;
  // One try without waiting: a client that cannot take it now gets the close.
  (void)::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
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
    if (!waited && !self->stopped_) self->acceptSome();
  });
}

}  // namespace wendlow::server
