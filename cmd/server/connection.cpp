#include "cmd/server/connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <cerrno>
#include <exception>
#include <limits>

#include "cmd/server/logger.h"
#include "cmd/server/memory_release.h"
#include "wendlow/base/case_fold.h"

namespace wendlow::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A megabyte of header plus a little slack for the request line.
constexpr uint32_t headerLimit = (1u << 20) + 4096;
// A body that no handler reads is drained up to this size to keep the
// connection; a larger one closes it.
constexpr uint64_t discardLimit = 256 << 10;
// "No limit" for the body parser (its empty limit compares as exceeded).
constexpr uint64_t noBodyLimit = std::numeric_limits<uint64_t>::max();
// A chunked body takes budget in steps of this size as it grows.
constexpr uint64_t budgetStep = uint64_t{1} << 20;
// How often a body waiting for budget looks again.
constexpr auto budgetPoll = std::chrono::milliseconds(10);
// After a reply that closes the connection, what the client still sends is
// read and dropped for this long (at most `lingerBytes`), so that closing
// with unread input does not reset the connection before it read the reply.
constexpr auto lingerTime = std::chrono::seconds(5);
constexpr uint64_t lingerBytes = uint64_t{64} << 20;
constexpr size_t readSize = 16 << 10;
// Bytes past a body's end that can be read, though never used.
constexpr size_t bodyPadding = 64;
// A request head past this size counts against the memory budget as it grows.
constexpr size_t headFree = 64 << 10;

bool hasHeader(const Request& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (equalFold(key, name)) return true;
  return false;
}

std::chrono::steady_clock::duration toDuration(Limits::Seconds seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(seconds);
}

size_t routeIndex(std::string_view name) {
  for (size_t i = 0; i < Metrics::routes.size(); ++i)
    if (Metrics::routes[i] == name) return i;
  return Metrics::routes.size() - 1;
}

}  // namespace

Connection::Connection(ServerCore& core, EventLoop& loop, int fd, tcp protocol, std::string remote)
    : core_(core),
      loop_(loop),
      fd_(fd),
      protocol_(protocol),
      socket_(loop.io),
      timer_(loop.io),
      remote_(std::move(remote)) {}

Connection::~Connection() { closeSocket(); }

void Connection::start() {
  loop_.connections.insert(this);
  loop_.load.fetch_add(1, std::memory_order_relaxed);
  core_.metrics.connectionOpened();
  // The first head must arrive within the header time-out from the accept.
  expiresAfter(core_.limits.headerTimeout);
  beginRequest();
}

void Connection::closeIfIdle() {
  if (phase_ == Phase::Idle) close();
}

void Connection::close() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  closeSocket();
  timer_.cancel();
  // A conversion still running reads the request: it is let go when the
  // conversion hands its reply back.
  if (!onPool_) endRequest();
  releaseHead();
  loop_.connections.erase(this);
  loop_.load.fetch_sub(1, std::memory_order_relaxed);
  core_.metrics.connectionClosed();
  core_.openConnections.fetch_sub(1, std::memory_order_relaxed);
}

void Connection::beginRequest() {
  request_ = Request{};
  request_.remoteAddr = remote_;
  request_.service = &core_.state;
  parser_.emplace(request_);
  parser_->header_limit(headerLimit);
  parser_->body_limit(noBodyLimit);
  policy_ = BodyPolicy{};
  headComplete_ = false;
  requestRead_ = false;
  close_ = false;
  expectContinue_ = false;
  strictLimit_ = false;
  bodyLimit_ = 0;
  received_ = 0;
  if (firstRequest_) {
    firstRequest_ = false;  // its head clock runs from the accept
    headClock_ = true;
  } else if (buffer_.size() == 0) {
    headClock_ = false;
    expiresAfter(core_.limits.idleTimeout);
  } else {
    headClock_ = true;
    expiresAfter(core_.limits.headerTimeout);
  }
  if (buffer_.size() == 0) {
    phase_ = Phase::Idle;
    readHead();
  } else {
    phase_ = Phase::Head;
    parseHead();
  }
}

void Connection::readHead() {
  // The buffer doubles when it grows, so what it will hold is charged, not
  // what it will contain: otherwise heads could take twice the budget. Its
  // sizes are powers of two, whatever the sizes of the reads that filled it,
  // so that a head of a given size is charged the same however it arrives.
  const size_t size = buffer_.size();
  const bool grows = buffer_.capacity() - size < readSize;
  const size_t capacity =
      grows ? std::bit_ceil(std::max(2 * size, size + readSize)) : buffer_.capacity();
  if (capacity > headFree + headHeld_) {
    uint64_t more = capacity - headFree - headHeld_;
    if (!core_.budget.tryTake(more)) {
      refuse(503, "server busy: too many request heads in memory; try again",
             Refusal::MemoryBudget);
      return;
    }
    headHeld_ += more;
  }
  if (grows) buffer_.reserve(capacity);
  if (!readTried_) {
    // The first request has mostly arrived with the connection: it is read
    // at once, and the socket joins the reactor only if it has not. Only
    // the first: a client that keeps sending would otherwise nest request
    // in request.
    readTried_ = true;
    auto room = buffer_.prepare(readSize);
    for (;;) {
      ssize_t n = ::recv(fd_, room.data(), room.size(), MSG_DONTWAIT);
      if (n > 0) {
        headArrived({}, static_cast<size_t>(n));
        return;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      headArrived(n == 0 ? beast::error_code(asio::error::eof)
                         : beast::error_code(errno, beast::system_category()),
                  0);
      return;
    }
  }
  if (!beginWait()) return;
  socket_.async_read_some(buffer_.prepare(readSize),
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            self->endWait(ec);
                            if (self->phase_ == Phase::Closed) return;
                            self->headArrived(ec, n);
                          });
}

void Connection::headArrived(beast::error_code ec, size_t n) {
  bool idle = !headClock_;
  if (failed(ec, idle ? Refusal::IdleTimeout : Refusal::HeaderTimeout)) return;
  core_.metrics.addBytesIn(n);
  buffer_.commit(n);
  phase_ = Phase::Head;
  if (idle) {
    // From its first byte, the whole head has the header time-out.
    headClock_ = true;
    expiresAfter(core_.limits.headerTimeout);
  }
  parseHead();
}

void Connection::parseHead() {
  beast::error_code ec;
  size_t used = parser_->put(buffer_.data(), ec);
  buffer_.consume(used);
  if (ec == http::error::need_more) {
    readHead();
    return;
  }
  if (ec) {
    bool tooLarge = ec == http::error::header_limit;
    refuseRaw(tooLarge ? 431 : 400,
              tooLarge ? std::optional(Refusal::HeaderTooLarge) : std::nullopt);
    return;
  }
  if (parser_->is_header_done()) {
    onHead();
    return;
  }
  readHead();
}

void Connection::releaseHead() {
  if (headHeld_ == 0) return;
  buffer_.shrink_to_fit();
  core_.budget.give(headHeld_);
  headHeld_ = 0;
}

void Connection::onHead() {
  releaseHead();
  headComplete_ = true;
  headAt_ = Clock::now();
  inFlight_ = true;
  core_.metrics.requestStarted();
  http11_ = parser_->version() >= 11;
  if (auto refusal = checkFraming(request_, parser_->version())) {
    refuse(refusal->status, refusal->message, Refusal::Framing);
    return;
  }
  if (!parseTarget(request_.method, request_.target, request_) ||
      (http11_ && !hasHeader(request_, "Host"))) {
    refuseRaw(400, std::nullopt);
    return;
  }
  close_ = !parser_->keep_alive();
  if (parser_->is_done()) {
    requestRead_ = true;
    dispatch();
    return;
  }
  planBody();
}

void Connection::planBody() {
  policy_ = core_.policy(request_);
  expectContinue_ = http11_ && equalFold(request_.header("Expect"), "100-continue");
  if (!policy_.wanted && expectContinue_) {
    close_ = true;  // never asked for, never read
    dispatch();
    return;
  }
  strictLimit_ = policy_.wanted && !policy_.limit;
  bodyLimit_ = policy_.wanted ? policy_.limit.value_or(core_.limits.apiBodyLimit) : discardLimit;
  auto length = parser_->content_length();
  if (length && *length > bodyLimit_) {
    if (strictLimit_) {
      refuse(413, "request body too large: the limit is " + std::to_string(bodyLimit_) + " bytes",
             Refusal::BodyTooLarge);
    } else if (policy_.wanted) {
      // The handler sees the first `limit` bytes and refuses the upload.
      close_ = true;
      request_.bodyTooLarge = true;
      reserveBudget(bodyLimit_, [this] { readCutBody(static_cast<size_t>(bodyLimit_)); });
    } else {
      close_ = true;
      dispatch();
    }
    return;
  }
  uint64_t charge = policy_.wanted && length ? *length : 0;
  reserveBudget(charge, [this] {
    if (!expectContinue_) {
      readBody();
      return;
    }
    head_ = "HTTP/1.1 100 Continue\r\n\r\n";
    expiresAfter(core_.limits.writeTimeout);
    if (!beginWait()) return;
    asio::async_write(socket_, asio::buffer(head_),
                      [self = shared_from_this()](beast::error_code ec, size_t n) {
                        self->endWait(ec);
                        if (self->phase_ == Phase::Closed) return;
                        if (self->failed(ec, Refusal::WriteTimeout)) return;
                        self->core_.metrics.addBytesOut(n);
                        self->readBody();
                      });
  });
}

void Connection::reserveBudget(uint64_t bytes, std::function<void()> then) {
  if (bytes == 0 || core_.budget.tryTake(bytes)) {
    held_ += bytes;
    then();
    return;
  }
  if (phase_ != Phase::Body) {
    phase_ = Phase::Body;
    waitingSince_ = Clock::now();
  }
  if (Clock::now() - waitingSince_ >= toDuration(core_.limits.budgetWait)) {
    refuse(503, "server busy: too many request bodies in memory; try again", Refusal::MemoryBudget);
    return;
  }
  timer_.expires_after(budgetPoll);
  timer_.async_wait(
      [self = shared_from_this(), bytes, then = std::move(then)](beast::error_code ec) mutable {
        if (ec || self->phase_ == Phase::Closed) return;
        self->reserveBudget(bytes, std::move(then));
      });
}

void Connection::readBody() {
  phase_ = Phase::Body;
  if (parser_->chunked()) {
    parser_->keepBody(policy_.wanted);
    parser_->body_limit(bodyLimit_);
    parser_->eager(true);
    readChunkedBody();
  } else {
    readLengthBody();
  }
}

// A body of announced length goes straight from the socket into one buffer
// of that size; bytes already read with the head are moved over first.
void Connection::readLengthBody() {
  size_t length = static_cast<size_t>(*parser_->content_length());
  if (received_ == 0) {
    // Room past the end lets the conversion parse the text where it stands.
    request_.body.reserve(length + bodyPadding);
    // The size asked for, not the one handed in: GCC 12 hands in the grown
    // capacity when the string leaves its built-in room.
    request_.body.resize_and_overwrite(length, [length](char* body, size_t) {
      adviseLargePages(body, length);
      return length;
    });
    size_t have = std::min(buffer_.size(), length);
    asio::buffer_copy(asio::buffer(request_.body.data(), have), buffer_.data());
    buffer_.consume(have);
    received_ = have;
    // The rest of a small body has mostly arrived with its head: it is
    // read at once, without a turn of the event loop.
    if (received_ < length && !readNow(request_.body.data() + received_, length - received_))
      return;
  }
  if (received_ == length) {
    if (!policy_.wanted) releaseBody();
    requestRead_ = true;
    dispatch();
    return;
  }
  expiresAfter(core_.limits.bodyTimeout);
  if (!beginWait()) return;
  socket_.async_read_some(asio::buffer(request_.body.data() + received_, length - received_),
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            self->endWait(ec);
                            if (self->phase_ == Phase::Closed) return;
                            if (self->failed(ec, Refusal::BodyTimeout)) return;
                            self->core_.metrics.addBytesIn(n);
                            self->received_ += n;
                            self->readLengthBody();
                          });
}

bool Connection::readNow(char* into, size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_, into, size, MSG_DONTWAIT);
    if (n > 0) {
      core_.metrics.addBytesIn(static_cast<size_t>(n));
      received_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    beast::error_code ec = n == 0 ? beast::error_code(asio::error::eof)
                                  : beast::error_code(errno, beast::system_category());
    failed(ec, Refusal::BodyTimeout);
    return false;
  }
}

void Connection::readChunkedBody() {
  while (buffer_.size() > 0 && !parser_->is_done()) {
    beast::error_code ec;
    size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) break;
    if (ec) {
      onBodyError(ec);
      return;
    }
    if (policy_.wanted && !chargeGrowth()) return;
  }
  if (parser_->is_done()) {
    requestRead_ = true;
    dispatch();
    return;
  }
  expiresAfter(core_.limits.bodyTimeout);
  if (!beginWait()) return;
  socket_.async_read_some(buffer_.prepare(64 << 10),
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            self->endWait(ec);
                            if (self->phase_ == Phase::Closed) return;
                            if (self->failed(ec, Refusal::BodyTimeout)) return;
                            self->core_.metrics.addBytesIn(n);
                            self->buffer_.commit(n);
                            self->readChunkedBody();
                          });
}

// A chunked body takes budget as it grows; without room it is refused.
bool Connection::chargeGrowth() {
  if (request_.body.size() <= held_) return true;
  uint64_t more = (request_.body.size() - held_ + budgetStep - 1) / budgetStep * budgetStep;
  if (!core_.budget.tryTake(more)) {
    refuse(503, "server busy: too many request bodies in memory; try again", Refusal::MemoryBudget);
    return false;
  }
  held_ += more;
  return true;
}

void Connection::onBodyError(const beast::error_code& ec) {
  if (ec == http::error::body_limit) {
    if (strictLimit_) {
      refuse(413, "request body too large: the limit is " + std::to_string(bodyLimit_) + " bytes",
             Refusal::BodyTooLarge);
      return;
    }
    close_ = true;
    request_.bodyTooLarge = policy_.wanted;
    dispatch();
    return;
  }
  refuseRaw(400, std::nullopt);
}

// An upload announced past its limit: its first `limit` bytes are read.
void Connection::readCutBody(size_t limit) {
  phase_ = Phase::Body;
  if (received_ == 0) {
    request_.body.resize_and_overwrite(limit, [limit](char*, size_t) { return limit; });
    size_t have = std::min(buffer_.size(), limit);
    asio::buffer_copy(asio::buffer(request_.body.data(), have), buffer_.data());
    buffer_.consume(have);
    received_ = have;
  }
  if (received_ == limit) {
    dispatch();
    return;
  }
  expiresAfter(core_.limits.bodyTimeout);
  if (!beginWait()) return;
  socket_.async_read_some(asio::buffer(request_.body.data() + received_, limit - received_),
                          [self = shared_from_this(), limit](beast::error_code ec, size_t n) {
                            self->endWait(ec);
                            if (self->phase_ == Phase::Closed) return;
                            if (ec) {
                              // What arrived is what the handler gets.
                              self->request_.body.resize(self->received_);
                              self->dispatch();
                              return;
                            }
                            self->core_.metrics.addBytesIn(n);
                            self->received_ += n;
                            self->readCutBody(limit);
                          });
}

void Connection::dispatch() {
  phase_ = Phase::Handling;
  expiresNever();
  if (!policy_.wanted || request_.body.size() <= core_.limits.loopBodyLimit) {
    // Pages, documents, refusals and small conversions are quick: answered
    // on the event loop, whose thread has as deep a stack as the pool's.
    // Handing them over would cost more than they take.
    try {
      reply(core_.handler(request_));
    } catch (const std::exception& e) {
      fault(e.what());
    } catch (...) {
      fault("unknown exception");
    }
    return;
  }
  // A large conversion would hold up the loop's other connections.
  onPool_ = true;
  request_.stream = &streamLink_;
  core_.pool.post([self = shared_from_this()] {
    std::optional<Response> response;
    std::string failure;
    try {
      response = self->core_.handler(self->request_);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    asio::post(self->loop_.io,
               [self, response = std::move(response), failure = std::move(failure)]() mutable {
                 self->onPool_ = false;
                 if (self->phase_ == Phase::Closed) {
                   self->endRequest();
                   return;
                 }
                 if (response && self->streaming_) {
                   self->finishStream(std::move(*response));
                 } else if (response) {
                   self->reply(std::move(*response));
                 } else {
                   self->fault(failure);
                 }
               });
  });
}

void Connection::fault(std::string_view what) {
  // A fault ends its own request and connection, without a reply.
  logLine("connection from " + remote_ + " failed: " + std::string(what));
  close();
}

void Connection::reply(Response response) {
  releaseBody();
  releaseHead();
  close_ = close_ || response.close || core_.state.draining.load(std::memory_order_relaxed);
  response_ = std::move(response);
  head_ = responseHead(response_, http11_, close_, !http11_ && !close_);
  sendBody_ = request_.method != "HEAD";
  bodyData_ = response_.body.data();
  bodySize_ = bodyReady_ = response_.body.size();
  written_ = 0;
  core_.metrics.countRequest(routeIndex(headComplete_ ? routeName(request_) : "none"),
                             response_.status, Clock::now() - headAt_);
  phase_ = Phase::Writing;
  writeSome(true);
}

void Connection::StreamLink::start(const Response& head, const char* body, size_t size) {
  asio::post(connection_.loop_.io, [self = connection_.shared_from_this(), head, body, size] {
    self->startStream(head, body, size);
  });
}

void Connection::StreamLink::advance(size_t ready) {
  asio::post(connection_.loop_.io,
             [self = connection_.shared_from_this(), ready] { self->advanceStream(ready); });
}

// The head goes out as soon as the body's size is known; the request's
// body and budget are let go once the handler is done with them.
void Connection::startStream(Response head, const char* body, size_t size) {
  if (phase_ == Phase::Closed) return;
  streaming_ = true;
  close_ = close_ || head.close || core_.state.draining.load(std::memory_order_relaxed);
  response_ = std::move(head);
  head_ = responseHead(response_, size, http11_, close_, !http11_ && !close_);
  sendBody_ = request_.method != "HEAD";
  bodyData_ = body;
  bodySize_ = size;
  bodyReady_ = 0;
  written_ = 0;
  core_.metrics.countRequest(routeIndex(routeName(request_)), response_.status,
                             Clock::now() - headAt_);
  phase_ = Phase::Writing;
  writeSome(true);
}

void Connection::advanceStream(size_t ready) {
  if (phase_ == Phase::Closed || !streaming_) return;
  bodyReady_ = std::max(bodyReady_, std::min(ready, bodySize_));
  if (!waitingForStream_) return;
  waitingForStream_ = false;
  writeSome(true);
}

void Connection::finishStream(Response response) {
  streaming_ = false;
  // Shutting down since the head went out: the connection ends after it.
  close_ = close_ || core_.state.draining.load(std::memory_order_relaxed);
  if (response.body.data() != bodyData_ || response.body.size() != bodySize_) {
    fault("the reply returned is not the one being sent");
    return;
  }
  response_.body = std::move(response.body);
  bodyReady_ = bodySize_;
  releaseBody();
  releaseHead();
  if (!waitingForStream_) return;
  waitingForStream_ = false;
  writeSome(true);
}

// Writes in steps, each with the write time-out: a slow reader is fine as
// long as it keeps reading. What the socket takes at once (a small reply,
// whole) is written without a turn of the event loop.
void Connection::writeSome(bool tryNow) {
  for (;;) {
    const size_t bodySize = sendBody_ ? bodySize_ : 0;
    const size_t ready = sendBody_ ? bodyReady_ : 0;
    if (written_ == head_.size() + bodySize && !streaming_) {
      replyWritten(tryNow);
      return;
    }
    if (written_ == head_.size() + ready) {
      waitingForStream_ = true;  // the handler writes the rest
      return;
    }
    std::array<asio::const_buffer, 2> out;
    if (written_ < head_.size()) {
      out = {asio::buffer(head_.data() + written_, head_.size() - written_),
             asio::buffer(bodyData_, ready)};
    } else {
      size_t at = written_ - head_.size();
      out = {asio::buffer(bodyData_ + at, ready - at), asio::const_buffer()};
    }
    if (!tryNow) {
      expiresAfter(core_.limits.writeTimeout);
      if (!beginWait()) return;
      socket_.async_write_some(out, [self = shared_from_this()](beast::error_code ec, size_t n) {
        self->endWait(ec);
        if (self->phase_ == Phase::Closed) return;
        if (self->failed(ec, Refusal::WriteTimeout)) return;
        self->core_.metrics.addBytesOut(n);
        self->written_ += n;
        self->writeSome(false);
      });
      return;
    }
    std::array<iovec, 2> parts{};
    for (size_t i = 0; i < parts.size(); ++i)
      parts[i] = {const_cast<void*>(out[i].data()), out[i].size()};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts[1].iov_len > 0 ? 2 : 1;
    ssize_t n = ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        tryNow = false;  // the rest waits for room
        continue;
      }
      failed(beast::error_code(errno, beast::system_category()), Refusal::WriteTimeout);
      return;
    }
    core_.metrics.addBytesOut(static_cast<size_t>(n));
    written_ += static_cast<size_t>(n);
  }
}

// `atOnce`: the reply went out without a turn of the event loop. The next
// request already in the buffer then waits for one, so that requests sent
// in a row do not nest their handling ever deeper.
void Connection::replyWritten(bool atOnce) {
  endRequest();
  response_ = Response{};
  head_.clear();
  bodyData_ = nullptr;
  bodySize_ = bodyReady_ = 0;
  if (close_) {
    // Unread input would reset the connection on close, maybe before the
    // client has read the reply: it is drained first.
    size_t pending = 0;
    bool known = unreadBytes(pending);
    if (!requestRead_ || buffer_.size() > 0 || pending > 0 || !known) {
      lingerThenClose();
    } else {
      close();
    }
    return;
  }
  if (atOnce && buffer_.size() > 0) {
    phase_ = Phase::Handling;
    asio::post(loop_.io, [self = shared_from_this()] {
      if (self->phase_ != Phase::Closed) self->beginRequest();
    });
    return;
  }
  beginRequest();
}

void Connection::refuse(int status, std::string_view message, Refusal why) {
  core_.metrics.countRefusal(why);
  Response response = errorReply(status, message);
  if (status == 503) response.headers.emplace_back("Retry-After", "1");
  response.close = true;
  if (!inFlight_) {
    inFlight_ = true;
    core_.metrics.requestStarted();
    headAt_ = Clock::now();
  }
  reply(std::move(response));
}

void Connection::refuseRaw(int status, std::optional<Refusal> why) {
  if (why) core_.metrics.countRefusal(*why);
  releaseBody();
  close_ = true;
  response_ = Response{};
  response_.status = status;
  head_ = plainReply(status);
  sendBody_ = false;
  bodyData_ = nullptr;
  bodySize_ = bodyReady_ = 0;
  written_ = 0;
  if (!inFlight_) {
    inFlight_ = true;
    core_.metrics.requestStarted();
    headAt_ = Clock::now();
  }
  core_.metrics.countRequest(routeIndex("none"), status, Clock::now() - headAt_);
  phase_ = Phase::Writing;
  writeSome(true);
}

void Connection::lingerThenClose() {
  phase_ = Phase::Closing;
  ::shutdown(fd_, SHUT_WR);
  // Shutting down, a client with nothing more in flight is not waited for.
  size_t pending = 0;
  if (core_.state.draining.load(std::memory_order_relaxed) && unreadBytes(pending) &&
      pending == 0) {
    close();
    return;
  }
  expiresAfter(lingerTime);
  received_ = 0;
  // Nothing read from here on is kept, so a lingering connection holds no
  // buffer of its own: many refused at once would otherwise hold memory
  // that no budget counts.
  buffer_.clear();
  buffer_.shrink_to_fit();
  releaseHead();
  struct Drain {
    std::shared_ptr<Connection> self;
    void operator()(beast::error_code ec) const {
      Connection& c = *self;
      c.endWait(ec);
      if (c.phase_ == Phase::Closed) return;
      if (ec || !c.dropArrived()) {
        c.close();
        return;
      }
      if (!c.beginWait()) return;
      c.socket_.async_wait(tcp::socket::wait_read, Drain{self});
    }
  };
  Drain{shared_from_this()}(beast::error_code{});
}

bool Connection::dropArrived() {
  // Read on the event loop's thread, one connection at a time.
  thread_local char scratch[64 << 10];
  for (;;) {
    ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) {
      received_ += static_cast<size_t>(n);
      if (received_ >= lingerBytes) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void Connection::endRequest() {
  releaseBody();
  if (inFlight_) {
    inFlight_ = false;
    core_.metrics.requestFinished();
  }
}

void Connection::releaseBody() {
  std::string().swap(request_.body);
  if (held_ > 0) {
    core_.budget.give(held_);
    held_ = 0;
  }
}

void Connection::expiresAfter(Limits::Seconds seconds) {
  deadline_ = Clock::now() + toDuration(seconds);
  timedOut_ = false;
}

void Connection::expiresNever() {
  deadline_ = DeadlineWatch::never;
  timedOut_ = false;
}

bool Connection::beginWait() {
  if (!socket_.is_open()) {
    beast::error_code ec;
    socket_.assign(protocol_, fd_, ec);
    if (ec) {
      close();
      return false;
    }
  }
  waiting_ = true;
  loop_.deadlines.watch(deadline_);
  return true;
}

void Connection::closeSocket() {
  if (socket_.is_open()) {
    beast::error_code ignored;
    socket_.close(ignored);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = -1;
}

bool Connection::unreadBytes(size_t& count) const {
  int bytes = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &bytes) != 0) return false;
  count = static_cast<size_t>(bytes);
  return true;
}

void Connection::endWait(beast::error_code& ec) {
  waiting_ = false;
  if (ec && timedOut_) ec = beast::error::timeout;
}

Clock::time_point Connection::expireIfDue(Clock::time_point now) {
  if (!waiting_ || deadline_ == DeadlineWatch::never || phase_ == Phase::Closed)
    return DeadlineWatch::never;
  if (deadline_ > now) return deadline_;
  // The wait ends with an error, which its completion reads as the time-out.
  timedOut_ = true;
  closeSocket();
  return DeadlineWatch::never;
}

Clock::time_point expireConnections(EventLoop& loop, Clock::time_point now) {
  Clock::time_point next = DeadlineWatch::never;
  for (Connection* connection : loop.connections)
    next = std::min(next, connection->expireIfDue(now));
  return next;
}

// True when the step failed and the connection is ended.
bool Connection::failed(const beast::error_code& ec, Refusal timeout) {
  if (!ec) return false;
  close();
  if (ec == beast::error::timeout) core_.metrics.countRefusal(timeout);
  return true;
}

}  // namespace wendlow::server
