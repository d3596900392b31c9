// Hostile traffic against an in-process server with small limits: framing
// that could smuggle a request, time-outs, body and memory limits, the
// connection cap, health and metrics, graceful shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cmd/server/metrics.h"
#include "test_support.h"

namespace wendlow::server {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using ::testing::HasSubstr;
using testing::Reply;
using testing::request;
using testing::RunningServer;
using Clock = std::chrono::steady_clock;

// Builds on the small pools and cuts all four time-outs to 0.4 s, so a test can wait for one to
// fire. The bounds used below, such as at least 300 ms and at most 2 s, bracket this value and
// have to move with it.
Limits smallLimits() {
  Limits limits = RunningServer::smallPools();
  limits.headerTimeout = 0.4s;
  limits.bodyTimeout = 0.4s;
  limits.idleTimeout = 0.4s;
  limits.writeTimeout = 0.4s;
  return limits;
}

// Waits for the server to end the connection; false after `patience`.
bool closedWithin(Client& client, std::chrono::milliseconds patience) {
  // The 50 ms receive time-out makes recv return regularly, so the deadline is checked again.
  // Without it a silent open connection would block past `patience`. The option stays on the
  // socket, so a later read on the same client would run under it too.
  timeval tv{0, 50000};
  ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto deadline = Clock::now() + patience;
  char sink[65536];
  while (Clock::now() < deadline) {
    ssize_t n = ::recv(client.fd(), sink, sizeof sink, 0);
    // Zero is an orderly close, and an error other than "nothing yet", such as a reset, also
    // counts as closed. Bytes that arrive are thrown away and the wait goes on.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
  }
  return false;
}

// The server closes first and counts after: the count may lag the close.
bool counted(Refusal why, uint64_t expected) {
  // Polls for up to 100 x 10 ms, about one second, and stops early once the count is reached. The
  // last comparison is for equality, so a refusal counted twice fails as well.
  for (int i = 0; i < 100 && serviceMetrics().refusals(why) < expected; ++i)
    std::this_thread::sleep_for(10ms);
  return serviceMetrics().refusals(why) == expected;
}

// 25 bytes long. The framing test writes that length by hand as a chunk size, and other tests pad
// this body with spaces to reach an exact size.
const std::string apiBody = R"({"data":"{\"stage\":{}}"})";

TEST(Framing, AmbiguousBodiesAreRefusedAndTheConnectionCloses) {
  RunningServer server;
  // Each request hides a second one in what could be read as its body.
  const std::string hidden = "GET /swagger HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;
    int status;
  };
  // Codings the server recognises but does not decode, placed before a final "chunked", expect
  // 501. The other heads expect 400 because the length of the body is in doubt or a header is
  // repeated. The "two hosts" row works because the request line below already sends one Host.
  const Case cases[] = {
      {"gzip with a zero length", "Transfer-Encoding: gzip\r\nContent-Length: 0\r\n", 400},
      {"identity", "Transfer-Encoding: identity\r\n", 400},
      {"gzip last", "Transfer-Encoding: chunked, gzip\r\n", 400},
      {"unknown coding", "Transfer-Encoding: xchunked\r\n", 400},
      {"chunked twice", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400},
      {"chunked with a length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 400},
      {"unknown coding before chunked", "Transfer-Encoding: foo, chunked\r\n", 400},
      {"gzip before chunked", "Transfer-Encoding: gzip, chunked\r\n", 501},
      {"deflate before chunked", "Transfer-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n",
       501},
      {"two hosts", "Host: y\r\nContent-Length: 0\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Client client(server.port());
    // The added blank line ends the head. What follows is an empty chunked body and then the
    // hidden request, so a server that took the body as empty or as chunked would find a second
    // request waiting on the connection.
    client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\n" + c.head + "\r\n0\r\n\r\n" + hidden);
    Reply r = client.read();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(client.peerClosed()) << "the hidden request was answered";
  }
  {
    // Asks for keep-alive, yet the connection still has to close: chunked framing does not belong
    // to HTTP/1.0, so the end of this body cannot be relied on.
    SCOPED_TRACE("chunked on HTTP/1.0");
    Client client(server.port());
    client.send(
        "POST /api/convert HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n"
        "\r\n0\r\n\r\n" +
        hidden);
    EXPECT_EQ(client.read().status, 400);
    EXPECT_TRUE(client.peerClosed());
  }
  // A plain chunked body is still fine.
  Client client(server.port());
  // Chunk sizes are hexadecimal: 19 is 25, the length of apiBody. A change to apiBody needs a new
  // number here.
  client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n19\r\n" +
              apiBody + "\r\n0\r\n\r\n");
  EXPECT_EQ(client.read().status, 200);
}

TEST(TimeOuts, SlowHeadsStalledBodiesAndIdleConnectionsAreEnded) {
  RunningServer server(smallLimits());
  Metrics& metrics = serviceMetrics();
  {
    SCOPED_TRACE("a client that sends nothing");
    // The counters outlive a single test and server, so each block reads its counter first and
    // expects exactly one more.
    uint64_t before = metrics.refusals(Refusal::HeaderTimeout);
    Client client(server.port());
    auto start = Clock::now();
    EXPECT_TRUE(closedWithin(client, 2000ms));
    // 300 ms lies a little under the 0.4 s time-out. It shows that the server waited instead of
    // closing at once, with some slack for timer precision.
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_TRUE(counted(Refusal::HeaderTimeout, before + 1));
  }
  {
    SCOPED_TRACE("a request sent a moment after connecting");
    Client client(server.port());
    std::this_thread::sleep_for(100ms);
    client.send(request("GET", "/healthz"));
    EXPECT_EQ(client.read().status, 200);
  }
  {
    SCOPED_TRACE("a head trickling in");
    uint64_t before = metrics.refusals(Refusal::HeaderTimeout);
    Client client(server.port());
    auto start = Clock::now();
    bool open = true;
    // Sends the request line, then one more byte of an unfinished header every 50 ms. The loop
    // ends when a send fails or about one second has passed, and the time bound below is measured
    // from the first byte.
    for (int i = 0; i < 30 && open; ++i) {
      open = client.send(i == 0 ? "GET / HTTP/1.1\r\n" : "X");
      std::this_thread::sleep_for(50ms);
      if (Clock::now() - start > 1s) break;
    }
    EXPECT_TRUE(closedWithin(client, 2000ms));
    EXPECT_LT(Clock::now() - start, 2500ms);
    EXPECT_TRUE(counted(Refusal::HeaderTimeout, before + 1));
  }
  {
    SCOPED_TRACE("a body that stops");
    uint64_t before = metrics.refusals(Refusal::BodyTimeout);
    Client client(server.port());
    // The head is complete and announces 100 bytes, but only 4 follow. That puts the connection
    // under the body time-out and not the header one.
    client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"da");
    EXPECT_TRUE(closedWithin(client, 2000ms));
    EXPECT_TRUE(counted(Refusal::BodyTimeout, before + 1));
  }
  {
    SCOPED_TRACE("a body that keeps moving, slower than the time-out in all");
    Client client(server.port());
    client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                std::to_string(apiBody.size()) + "\r\n\r\n");
    // 25 bytes at 100 ms each take about 2.5 s, over six times the body time-out. The 200 below
    // therefore needs a time-out that starts again as bytes arrive.
    for (char c : apiBody) {
      std::this_thread::sleep_for(100ms);
      ASSERT_TRUE(client.send(std::string(1, c)));
    }
    EXPECT_EQ(client.read().status, 200);
  }
  {
    SCOPED_TRACE("an idle keep-alive connection");
    uint64_t before = metrics.refusals(Refusal::IdleTimeout);
    Client client(server.port());
    client.send(request("GET", "/healthz"));
    EXPECT_EQ(client.read().status, 200);
    std::this_thread::sleep_for(200ms);  // within the time-out: still served
    client.send(request("GET", "/healthz"));
    EXPECT_EQ(client.read().status, 200);
    EXPECT_TRUE(closedWithin(client, 2000ms));
    EXPECT_TRUE(counted(Refusal::IdleTimeout, before + 1));
  }
}

TEST(TimeOuts, ASoonerTimeOutIsKeptBesideLaterOnes) {
  // Time-outs of one loop share a timer: a connection whose time-out comes
  // first must not wait for that of a connection that began waiting before.
  Limits limits = smallLimits();
  // With a single loop both connections share one timer, which is the situation under test. With
  // more loops they could land on different ones.
  limits.ioThreads = 1;
  limits.idleTimeout = 10s;
  RunningServer server(limits);
  Client idle(server.port());
  idle.send(request("GET", "/healthz"));
  ASSERT_EQ(idle.read().status, 200);
  std::this_thread::sleep_for(500ms);  // its header time-out has come and gone

  Client slow(server.port());
  auto start = Clock::now();
  slow.send("GET / HTTP/1.1\r\n");
  EXPECT_TRUE(closedWithin(slow, 3000ms));
  // Closing has to follow the 0.4 s header time-out of `slow`. Had it waited for the 10 s idle
  // time-out set earlier on the same loop, this bound would fail.
  EXPECT_LT(Clock::now() - start, 2000ms);

  idle.send(request("GET", "/healthz"));
  EXPECT_EQ(idle.read().status, 200) << "the idle connection is still served";
}

TEST(TimeOuts, AReplyNobodyReadsEndsTheConnection) {
  // 64 MiB is far more than the socket buffers hold, so the server's write stalls while the client
  // does not read. The string is declared before the server because the handler captures it by
  // reference and it must outlive the server.
  const std::string big(64 << 20, 'x');
  RunningServer server(
      [&](const Request&) {
        Response r;
        r.body = big;
        return r;
      },
      bodyPolicy, smallLimits());
  uint64_t before = serviceMetrics().refusals(Refusal::WriteTimeout);
  // Read before the client connects, so the gauge has to be back at this value once the stalled
  // connection is gone.
  int64_t open = serviceMetrics().connectionsOpen();
  Client client(server.port());
  int small = 4096;
  ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  client.send(request("GET", "/"));
  std::this_thread::sleep_for(1500ms);  // not reading
  EXPECT_TRUE(counted(Refusal::WriteTimeout, before + 1));
  EXPECT_EQ(serviceMetrics().connectionsOpen(), open) << "the server let go of it";
}

TEST(BodyLimit, ApiBodiesPastTheLimitGet413AtOnce) {
  Limits limits = RunningServer::smallPools();
  limits.apiBodyLimit = 1000;
  RunningServer server(limits);
  // One value far past the limit, one a single byte past it, and the largest 64-bit number, which
  // would wrap round to a small one if anything were added to it.
  for (const char* length : {"2000000000", "1001", "18446744073709551615"}) {
    SCOPED_TRACE(length);
    Client client(server.port());
    // Only the head: the refusal must not wait for the body.
    client.send(std::string("POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: ") + length +
                "\r\n\r\n");
    Reply r = client.read();
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.body, "request body too large: the limit is 1000 bytes\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_TRUE(client.peerClosed());
  }
  {
    SCOPED_TRACE("chunked past the limit");
    Client client(server.port());
    client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 0x200 is 512 bytes. Two chunks make 1024 and already pass the limit of 1000, which a chunked
    // body can only show while it is being read, as no length is announced.
    std::string chunk = "200\r\n" + std::string(0x200, ' ') + "\r\n";
    client.send(chunk + chunk + chunk);
    EXPECT_EQ(client.read().status, 413);
  }
  {
    SCOPED_TRACE("at the limit");
    // Pads to exactly 1000 bytes. JSON allows trailing spaces, so the body stays valid, and the
    // 200 shows that the limit itself is still allowed.
    std::string body = apiBody + std::string(1000 - apiBody.size(), ' ');
    Client client(server.port());
    client.send(request("POST", "/api/convert", body));
    EXPECT_EQ(client.read().status, 200);
  }
}

TEST(BodyLimit, TheDefaultRefusesATwoGigabyteAnnouncement) {
  RunningServer server;
  Client client(server.port());
  // 2147483648 is 2 GiB and the expected text names 256 MiB, the default of apiBodyLimit. A new
  // default changes that text.
  client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: 2147483648\r\n\r\n");
  Reply r = client.read();
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "request body too large: the limit is 268435456 bytes\n");
}

TEST(MemoryBudget, ABodyWaitsBrieflyThenGets503) {
  Limits limits = RunningServer::smallPools();
  limits.memoryBudget = 1000;
  limits.budgetWait = 0.5s;
  RunningServer server(limits);
  // One body of 800 bytes fits the budget of 1000, but two need 1600, so the second has to wait
  // for the first.
  const std::string body = apiBody + std::string(800 - apiBody.size(), ' ');
  auto head = [&] {
    return "POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n";
  };
  Client holder(server.port());
  // Only 10 bytes of the body are sent, yet the whole announced length is charged. The pause after
  // it lets the server make that charge before the next client asks.
  holder.send(head() + body.substr(0, 10));  // holds 800 bytes of the budget
  std::this_thread::sleep_for(100ms);

  Client refused(server.port());
  refused.send(head());
  auto start = Clock::now();
  Reply r = refused.read();
  // The budget wait is 500 ms, but the clock starts after the head was sent, so the bound is set
  // lower at 400 ms.
  EXPECT_GE(Clock::now() - start, 400ms) << "it waited first";
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("Retry-After"), "1");
  EXPECT_THAT(r.body, HasSubstr("try again"));
  EXPECT_TRUE(refused.peerClosed());

  Client waiting(server.port());
  waiting.send(head() + body);
  std::this_thread::sleep_for(100ms);
  // Comes about 100 ms after `waiting` sent its request, well inside its 0.5 s wait. A longer
  // pause before this line would turn the expected 200 into a 503.
  holder.send(body.substr(10));  // done: its share comes back
  EXPECT_EQ(holder.read().status, 200);
  EXPECT_EQ(waiting.read().status, 200) << "served once the budget had room";
}

TEST(MemoryBudget, LargeUnfinishedHeadsCountAgainstIt) {
  Limits limits = RunningServer::smallPools();
  limits.memoryBudget = 256 << 10;
  RunningServer server(limits);
  // No line end follows the long header, so the head stays open. Two such heads need over 400 KiB
  // against a budget of 256 KiB, and the second is refused while the first can still finish.
  const std::string big = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(200 << 10, 'a');
  Client first(server.port());
  first.send(big);  // unfinished, holding most of the budget
  std::this_thread::sleep_for(200ms);
  Client second(server.port());
  second.send(big);
  Reply r = second.read();
  EXPECT_EQ(r.status, 503);
  EXPECT_THAT(r.body, HasSubstr("request heads"));
  first.send("\r\n\r\n");
  EXPECT_EQ(first.read().status, 200);
  // Its share came back with the head.
  Client third(server.port());
  third.send(big + "\r\n\r\n");
  EXPECT_EQ(third.read().status, 200);
}

// A growing head's buffer doubles; what it holds is what counts. A 600 KiB
// head sits in a 1 MiB buffer, past a 768 KiB budget, though its bytes fit.
TEST(MemoryBudget, AHeadCountsWhatItsBufferHolds) {
  Limits limits = RunningServer::smallPools();
  limits.memoryBudget = 768 << 10;
  RunningServer server(limits);
  Client client(server.port());
  client.send("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(600 << 10, 'a') + "\r\n\r\n");
  Reply r = client.read();
  EXPECT_EQ(r.status, 503);
  EXPECT_THAT(r.body, HasSubstr("request heads"));
  // A head whose buffer fits is served.
  Client smaller(server.port());
  // 300 KiB sits in a 512 KiB buffer after doubling, which is under the budget of 768 KiB.
  smaller.send("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(300 << 10, 'a') + "\r\n\r\n");
  EXPECT_EQ(smaller.read().status, 200);
}

TEST(ConnectionCap, ClientsPastTheCapGet503AndSlotsComeBack) {
  Limits limits = RunningServer::smallPools();
  limits.maxConnections = 3;
  RunningServer server(limits);
  std::vector<std::unique_ptr<Client>> open;
  // Each client completes a request before the next connects. The three slots are then surely
  // taken when `extra` arrives.
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<Client>(server.port()));
    open.back()->send(request("GET", "/healthz"));
    EXPECT_EQ(open.back()->read().status, 200);
  }
  Client extra(server.port());
  // Nothing was sent on this connection: the refusal comes for connecting, not for a request.
  Reply r = extra.read();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.header("Retry-After"), "1");
  EXPECT_TRUE(extra.peerClosed());

  // Destroying the client closes its socket, and the pause gives the server time to notice and
  // free the slot.
  open.pop_back();
  std::this_thread::sleep_for(100ms);
  Client fresh(server.port());
  fresh.send(request("GET", "/healthz"));
  EXPECT_EQ(fresh.read().status, 200);
}

TEST(ServiceRoutes, HealthAndMetrics) {
  RunningServer server;
  Client client(server.port());
  client.send(request("GET", "/healthz"));
  Reply health = client.read();
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  // The requests up to the GET of /metrics produce the counters looked for later: a 405 on each of
  // two routes, and a failed conversion from the empty data. Dropping one of them breaks a check
  // further down.
  client.send(request("POST", "/metrics", "x"));
  EXPECT_EQ(client.read().status, 405);
  client.send(request("GET", "/api/convert"));
  EXPECT_EQ(client.read().status, 405);
  client.send(request("POST", "/api/convert", "{\"data\":\"\"}"));
  EXPECT_EQ(client.read().status, 400);

  client.send(request("GET", "/metrics"));
  Reply m = client.read();
  EXPECT_EQ(m.status, 200);
  EXPECT_EQ(m.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // Most entries stop before the value, so only the presence of the series is checked. The
  // in-flight line includes its value: the metrics request counts itself and no other may be open.
  for (const char* line : {
           "# TYPE wendlow_http_requests_total counter\n",
           "wendlow_http_requests_total{route=\"/healthz\",status=\"200\"} ",
           "wendlow_http_requests_total{route=\"/metrics\",status=\"405\"} ",
           "wendlow_http_requests_total{route=\"/api/convert\",status=\"405\"} ",
           "wendlow_http_request_duration_seconds_bucket{le=\"+Inf\"} ",
           "wendlow_http_received_bytes_total ", "wendlow_http_sent_bytes_total ",
           "wendlow_http_refusals_total{limit=\"body_too_large\"} ",
           "wendlow_http_connections_open ",
           "wendlow_http_requests_in_flight 1\n",  // this one
       })
    EXPECT_THAT(m.body, HasSubstr(line));
  // Counted by the conversion itself.
  EXPECT_THAT(m.body, ::testing::ContainsRegex("wendlow_conversions_failed_total [1-9]"));
}

TEST(Shutdown, InFlightRequestsFinishAndHealthTurns503) {
  RunningServer server(RunningServer::smallPools());
  Client idle(server.port());
  idle.send(request("GET", "/healthz"));
  EXPECT_EQ(idle.read().status, 200);
  Client started(server.port());
  // The blank line is missing, so this connection is not idle. Shutdown has to leave it open until
  // the head is finished.
  started.send("GET /healthz HTTP/1.1\r\nHost: x\r\n");  // a head under way
  std::this_thread::sleep_for(100ms);

  // Runs on its own thread because this one still has to finish the open request meanwhile. Use
  // EXPECT and not ASSERT until the join: an early return would destroy a joinable thread, which
  // ends the process.
  std::thread shutdown([&] { server.server().shutdown(5s); });
  EXPECT_TRUE(closedWithin(idle, 2000ms)) << "idle connections close at once";
  bool refused = false;  // each event loop closes its listening descriptor
  // Connecting may still succeed for a moment, so it is tried up to 100 times, until the Client
  // constructor throws.
  for (int i = 0; i < 100 && !refused; ++i) {
    try {
      Client late(server.port());
      std::this_thread::sleep_for(10ms);
    } catch (const std::runtime_error&) {
      refused = true;
    }
  }
  EXPECT_TRUE(refused) << "still listening";
  started.send("\r\n");
  Reply r = started.read();
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "shutting down\n");
  EXPECT_EQ(r.header("Connection"), "close");
  shutdown.join();
}

}  // namespace
}  // namespace wendlow::server
