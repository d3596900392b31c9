#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cmd/server/http_message.h"
#include "cmd/server/metrics.h"
#include "cmd/server/reply_stream.h"
#include "cmd/server/router.h"
#include "cmd/server/server_core.h"
#include "cmd/server/wire_format.h"

namespace wendlow::server {

// One client connection: reads requests one after another, hands each to
// the handler (large conversions on the worker pool, everything else right
// on the event loop), writes the reply, and keeps every wait under a
// time-out.
// All of its steps run on its event loop's thread.
// Its socket (accepted non-blocking) joins the loop's reactor only at the
// first wait: a request that arrives with the connection, answered by a
// reply the socket takes at once, costs no reactor calls.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ServerCore& core, EventLoop& loop, int fd, boost::asio::ip::tcp protocol,
             std::string remote);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void start();
  // On a graceful shutdown: ends the connection when no request is under way.
  void closeIfIdle();
  void close();
  // Ends the wait under way when its deadline has passed; returns the
  // deadline still to come, or never.
  std::chrono::steady_clock::time_point expireIfDue(std::chrono::steady_clock::time_point now);

 private:
  enum class Phase { Idle, Head, Body, Handling, Writing, Closing, Closed };

  void beginRequest();
  void readHead();
  // The completion of a head read.
  void headArrived(boost::beast::error_code ec, size_t n);
  void parseHead();
  void onHead();
  void planBody();
  void reserveBudget(uint64_t bytes, std::function<void()> then);
  void readBody();
  void readLengthBody();
  // Reads what has arrived, up to `size` bytes, without waiting; false
  // when the connection failed and is ended.
  bool readNow(char* into, size_t size);
  void readChunkedBody();
  void readCutBody(size_t limit);
  void onBodyError(const boost::beast::error_code& ec);
  bool chargeGrowth();
  void dispatch();
  void reply(Response response);
  // A reply sent while the handler on the pool writes it: its head and
  // first bytes, more of them, then the whole reply as the handler returns.
  void startStream(Response head, const char* body, size_t size);
  void advanceStream(size_t ready);
  void finishStream(Response response);
  void writeSome(bool tryNow);
  void replyWritten(bool atOnce);
  void refuse(int status, std::string_view message, Refusal why);
  void refuseRaw(int status, std::optional<Refusal> why);
  void lingerThenClose();
  // Reads and drops what has arrived while lingering; false once the peer
  // has closed, failed or sent more than a lingering connection may.
  bool dropArrived();
  void endRequest();
  void releaseBody();
  void releaseHead();
  bool failed(const boost::beast::error_code& ec, Refusal timeout);
  void fault(std::string_view what);
  // Deadlines: set from now, they hold for every socket wait that follows
  // until set again; a wait past its deadline closes the socket and ends
  // with boost::beast::error::timeout.
  void expiresAfter(Limits::Seconds seconds);
  void expiresNever();
  // False when the socket could not join the reactor: the connection is ended.
  [[nodiscard]] bool beginWait();
  void closeSocket();
  // Bytes received and not read yet; false when the socket failed.
  bool unreadBytes(size_t& count) const;
  // To be called first by every socket wait's completion.
  void endWait(boost::beast::error_code& ec);

  ServerCore& core_;
  EventLoop& loop_;
  int fd_;  // -1 once closed
  boost::asio::ip::tcp protocol_;
  boost::asio::ip::tcp::socket socket_;  // open once it joined the reactor
  bool readTried_ = false;               // the first head was read without the reactor
  boost::asio::steady_timer timer_;
  std::chrono::steady_clock::time_point deadline_ = DeadlineWatch::never;
  bool waiting_ = false;   // a socket wait is under way
  bool timedOut_ = false;  // it was ended by its deadline
  std::string remote_;
  boost::beast::flat_buffer buffer_;
  Phase phase_ = Phase::Idle;
  bool firstRequest_ = true;
  bool headClock_ = true;  // the header time-out runs for this head

  // The request under way.
  Request request_;
  std::optional<RequestParser> parser_;
  BodyPolicy policy_;
  bool http11_ = true;
  bool close_ = false;
  bool inFlight_ = false;
  bool onPool_ = false;  // the handler runs on the worker pool
  bool expectContinue_ = false;
  uint64_t bodyLimit_ = 0;
  bool strictLimit_ = false;
  size_t received_ = 0;
  uint64_t held_ = 0;      // body bytes taken from the memory budget
  uint64_t headHeld_ = 0;  // head bytes taken from it
  bool headComplete_ = false;
  bool requestRead_ = false;  // the whole request, body included, was read
  std::chrono::steady_clock::time_point headAt_;
  std::chrono::steady_clock::time_point waitingSince_;

  // The reply being written.
  Response response_;
  std::string head_;
  size_t written_ = 0;
  bool sendBody_ = true;
  // Its body: in response_, or still being written by the handler while
  // it is streamed, of which `bodyReady_` bytes may be sent.
  const char* bodyData_ = nullptr;
  size_t bodySize_ = 0;
  size_t bodyReady_ = 0;
  bool streaming_ = false;         // the handler has not yet returned the streamed reply
  bool waitingForStream_ = false;  // every byte ready was sent: the next advance resumes

  // Hands the handler's calls from the pool over to the event loop.
  class StreamLink : public ReplyStream {
   public:
    explicit StreamLink(Connection& connection) : connection_(connection) {}
    void start(const Response& head, const char* body, size_t size) override;
    void advance(size_t ready) override;

   private:
    Connection& connection_;
  };
  StreamLink streamLink_{*this};
};

}  // namespace wendlow::server
