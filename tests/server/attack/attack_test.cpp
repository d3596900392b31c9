// Attacks on the built server in its own process, each bounded in time:
// thousands of slow and idle connections, running out of files, huge and
// many large bodies. Run by `make attack-test` (they take a minute or two
// and raise the open-file limit), not by ctest.
#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../test_support.h"
#include "spawned_server.h"

namespace wendlow::server {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using testing::Reply;
using testing::request;
using testing::SpawnedServer;
using Clock = std::chrono::steady_clock;

// A double, so that dividing a byte count by it keeps the fraction in the printed figures.
constexpr double MiB = 1 << 20;

// Sets the soft limit to `wanted`, or to the hard limit when that is lower, and returns the value
// it asked for. With a hard limit of 4096, a call for 20000 returns 4096 and the caller's
// assertion stops the test. A server forked later inherits the limit, so the call has to come
// before the SpawnedServer is made.
rlim_t raiseFileLimit(rlim_t wanted) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// Returns a bare connected descriptor that the caller must close, or -1 when the socket or the
// connection fails.
int connectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Wraps `data` as a string inside a JSON body: {"stage":{}} is sent as {"data":"{\"stage\":{}}"}.
// Only quotes and backslashes are escaped, so `data` must hold no control characters.
std::string apiCall(std::string_view data) {
  std::string body = "{\"data\":\"";
  for (char c : data) {
    if (c == '"' || c == '\\') body += '\\';
    body += c;
  }
  body += "\"}";
  return request("POST", "/api/convert", body);
}

TEST(Attack, FreshClientsAreServedBeside15000SlowAndIdleConnections) {
  constexpr int held = 15000;
  // Both processes need the files: this one holds the client ends, and the server, under the
  // inherited limit, holds the other ends. The 200 on top leave room for the fresh clients and
  // other descriptors.
  ASSERT_GE(raiseFileLimit(20000), rlim_t(held + 200)) << "needs 20,000 open files";
  SpawnedServer server({"--max-connections", "18000"});
  std::vector<int> fds;
  fds.reserve(held);
  for (int i = 0; i < held; ++i) {
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0) << "connection " << i;
    // Every other one starts a head it never finishes.
    if (i % 2 == 1) {
      // The 24 bytes are 16 for the request line with its line end and 8 for "X-Slow: ". With no
      // blank line after them the head stays unfinished.
      ASSERT_EQ(::send(fd, "GET / HTTP/1.1\r\nX-Slow: ", 24, MSG_NOSIGNAL), 24);
    }
    fds.push_back(fd);
  }
  std::atomic<bool> done{false};
  // The thread reads `fds` without a lock, which holds because the vector is complete before it
  // starts and is left alone until it is joined. Odd indexes are the connections that began a
  // head. The pause is cut into ten naps of 100 ms so that `done` is noticed soon.
  std::thread trickle([&] {  // one more header byte per slow connection a second
    while (!done) {
      for (size_t i = 1; i < fds.size(); i += 2) (void)::send(fds[i], "a", 1, MSG_NOSIGNAL);
      for (int t = 0; t < 10 && !done; ++t) std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(1s);
  std::printf("server with %d connections held: RSS %.1f MiB\n", held, server.rss() / MiB);

  const std::string convert = apiCall(R"({"stage":{}})");
  double slowest = 0;
  for (int i = 0; i < 200; ++i) {
    // The time covers connecting, sending and reading the reply, so a delay in accepting counts as
    // well.
    auto start = Clock::now();
    Client client(server.port());
    client.send(i % 2 ? request("GET", "/healthz") : convert);
    Reply r = client.read();
    ASSERT_EQ(r.status, 200) << "fresh client " << i;
    slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::printf("200 fresh clients served, slowest %.1f ms\n", slowest * 1000);
  // The thread is joined before the descriptors are closed; otherwise it could send to a number
  // that is closed or already in use for something else.
  done = true;
  trickle.join();
  for (int fd : fds) ::close(fd);
  EXPECT_TRUE(server.alive());
}

TEST(Attack, OutOfFilesTheAcceptLoopPausesAndOpenConnectionsAreServed) {
  // 64 files, far more connections allowed: accepting runs out of files.
  SpawnedServer server({"--max-connections", "1000", "--io-threads", "2", "--workers", "2"}, 64);
  std::vector<std::unique_ptr<Client>> clients;
  // The kernel completes a connection while it waits in the listen queue, so clients can connect
  // before the server accepts them. With 64 files the server cannot hold all 120, and the later
  // ones wait there.
  for (int i = 0; i < 120; ++i) clients.push_back(std::make_unique<Client>(server.port()));
  std::this_thread::sleep_for(500ms);
  // A loop that retried without pausing would burn close to 2 s of CPU in this window; the limit
  // of 0.5 s is a quarter of one core.
  double cpuBefore = server.cpuSeconds();
  std::this_thread::sleep_for(2s);
  double cpu = server.cpuSeconds() - cpuBefore;
  std::printf("CPU while out of files: %.3f s in 2 s\n", cpu);
  EXPECT_LT(cpu, 0.5) << "the accept loop spins";
  EXPECT_NE(server.log().find("cannot accept connections: too many open files; trying again in"),
            std::string::npos)
      << server.log();

  // The first connections were accepted and are served meanwhile.
  clients[0]->send(request("GET", "/healthz"));
  EXPECT_EQ(clients[0]->read().status, 200);
  // Files come back as connections close; the waiting ones are then served,
  // each closed after its answer to make room for the next.
  clients.erase(clients.begin(), clients.begin() + 60);
  int served = 0;
  auto start = Clock::now();
  // One client at a time: the reset closes its connection, which lets the server free a file for
  // one still waiting.
  for (auto& client : clients) {
    client->send(request("GET", "/healthz"));
    served += client->read().status == 200;
    client.reset();
  }
  std::printf("%d of the 60 waiting connections served in %.1f s\n", served,
              std::chrono::duration<double>(Clock::now() - start).count());
  EXPECT_EQ(served, 60);
}

TEST(Attack, ATwoGigabyteBodyIsRefusedAtOnceWithoutMemory) {
  SpawnedServer server({});
  std::this_thread::sleep_for(200ms);
  uint64_t before = server.rss();
  Client client(server.port());
  // Only the head goes out here, announcing 2 GiB (2147483648 bytes); the thread below supplies
  // the body.
  client.send("POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: 2147483648\r\n\r\n");
  std::atomic<bool> stop{false};
  // Sending runs beside the read, so that the refusal can be seen while the body is still on its
  // way. At most 256 MiB are sent, and a failed send ends the loop early.
  std::thread sender([&] {  // the body keeps coming
    std::string chunk(1 << 20, ' ');
    for (int i = 0; i < 256 && !stop; ++i)
      if (!client.send(chunk)) break;
  });
  auto start = Clock::now();
  Reply r = client.read();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The flag stops the loop between chunks, and the shutdown wakes a send that is blocked; without
  // it the join could wait on a server that no longer reads.
  stop = true;
  ::shutdown(client.fd(), SHUT_RDWR);
  sender.join();
  EXPECT_EQ(r.status, 413);
  uint64_t after = server.rss();
  std::printf("413 after %.1f ms; RSS %.1f MiB before, %.1f MiB after\n", seconds * 1000,
              before / MiB, after / MiB);
  // Growth of 16 MiB is allowed, far less than the 256 MiB the sender may offer, so a server that
  // stored the body would show.
  EXPECT_LT(after, before + (16 << 20));
}

TEST(Attack, AThousandUnfinishedMegabyteHeadsStayWithinTheBudget) {
  ASSERT_GE(raiseFileLimit(20000), rlim_t(1200));
  const uint64_t budget = uint64_t{256} << 20;
  SpawnedServer server({"--memory-budget", "256M"});
  // No line end or blank line follows the long value, so the head never completes. A thousand of
  // them come to about 1000 MiB, nearly four times the budget.
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(1 << 20, 'a');
  std::vector<std::unique_ptr<Client>> clients(1000);
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  for (int t = 0; t < 10; ++t) {
    senders.emplace_back([&, t] {
      // Thread 3 takes 3, 13, 23 up to 993, a hundred clients in all. No two threads share a slot
      // and the vector already has its full size, so no lock is needed.
      for (int i = t; i < 1000; i += 10) {
        clients[i] = std::make_unique<Client>(server.port());
        if (!clients[i]->send(head)) ++refused;  // refused and closed while sending
      }
    });
  }
  for (auto& t : senders) t.join();
  std::this_thread::sleep_for(500ms);
  // Measured before the loop below, while the clients still keep their connections.
  uint64_t held = server.rss();
  int answered503 = 0;
  for (auto& client : clients) {
    // The timeout is 1000 microseconds. A connection whose head is still held has no reply to
    // read, and waiting longer on hundreds of them would add up.
    timeval tv{0, 1000};  // what has arrived already
    ::setsockopt(client->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    answered503 += client->read().status == 503;
  }
  std::printf("1000 unfinished 1 MiB heads: RSS %.0f MiB (budget %.0f MiB), %d refused with 503\n",
              held / MiB, budget / MiB, answered503);
  // The ceiling is 256 + 128 = 384 MiB, as resident memory includes more than the heads.
  EXPECT_LT(held, budget + (128 << 20)) << "heads past the budget are held";
  // About 255 such heads fit in 256 MiB, which leaves some 745 to refuse; the test asks for more
  // than 500.
  EXPECT_GT(answered503, 500);
  EXPECT_TRUE(server.alive());
}

TEST(Attack, TwentyFiveConcurrent400MegabyteBodiesStayWithinTheBudget) {
  // Widened before the shift, since 4 << 30 does not fit an int. The 25 bodies total 10000 MiB
  // against 4096.
  const uint64_t budget = uint64_t{4} << 30;
  SpawnedServer server({"--max-body", "512M", "--memory-budget", "4G", "--budget-wait", "2"});
  const std::string head =
      "POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(400 << 20) +
      "\r\n\r\n";
  // White space around an empty object: read in full, then refused by the
  // conversion (no data).
  const std::string chunk(1 << 20, ' ');
  std::atomic<uint64_t> peak{0};
  std::atomic<bool> done{false};
  // This thread is the only writer of `peak`, so reading it and then storing the maximum loses no
  // update.
  std::thread sampler([&] {
    while (!done) {
      peak = std::max<uint64_t>(peak, server.rss());
      std::this_thread::sleep_for(20ms);
    }
  });
  // Sized up front so that each client thread writes its own element without a lock.
  std::vector<int> statuses(25);
  std::vector<std::thread> clients;
  for (int i = 0; i < 25; ++i) {
    clients.emplace_back([&, i] {
      Client client(server.port());
      std::thread sender([&] {
        if (!client.send(head)) return;
        // The 399 full chunks and a last one of 1 MiB less 2 bytes plus "{}" make exactly the 400
        // MiB announced.
        for (int mb = 0; mb < 399; ++mb)
          if (!client.send(chunk)) return;
        client.send(std::string((1 << 20) - 2, ' ') + "{}");
      });
      statuses[i] = client.read().status;
      ::shutdown(client.fd(), SHUT_RDWR);
      sender.join();
    });
  }
  for (auto& t : clients) t.join();
  done = true;
  sampler.join();
  int converted = 0, busy = 0;
  for (int status : statuses) {
    converted += status == 400;  // the conversion's refusal of no data
    busy += status == 503;
  }
  std::printf(
      "25 x 400 MiB: %d read and converted, %d refused busy, peak RSS %.0f MiB "
      "(budget %.0f MiB), RSS after %.0f MiB\n",
      converted, busy, peak / MiB, budget / MiB, server.rss() / MiB);
  // A dropped connection or any other status leaves the sum short of 25.
  EXPECT_EQ(converted + busy, 25);
  EXPECT_GT(converted, 0);
  EXPECT_LT(peak.load(), budget);
  EXPECT_TRUE(server.alive());
  Client after(server.port());
  after.send(request("GET", "/healthz"));
  EXPECT_EQ(after.read().status, 200);
}

}  // namespace
}  // namespace wendlow::server
