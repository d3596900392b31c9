// Bounded load test over loopback: 1,000 idle open connections, then 200
// clients posting conversions for 30 s (WENDLOW_LOAD_SECONDS overrides).
// Passes when every reply is 200 and byte-identical to the first one, the
// idle connections are still served afterwards, and every log line is whole.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../test_support.h"

using namespace wendlow::server;
using namespace wendlow::server::testing;

int main() {
  using Clock = std::chrono::steady_clock;
  // Text that is not a number reads as 0. The clients then send nothing, and a run without a good
  // reply ends in FAIL.
  const int seconds =
      std::getenv("WENDLOW_LOAD_SECONDS") ? std::atoi(std::getenv("WENDLOW_LOAD_SECONDS")) : 30;
  constexpr int clients = 200;
  constexpr int idleConnections = 1000;

  std::atomic<long> logLines{0}, brokenLogLines{0};
  // A whole line has a slash at index 4, a space at index 19 and its only line feed at the end.
  // The shortest one is thus 21 characters. The sink refers to local counters, so it is reset
  // before main returns its verdict.
  logger().setSink([&](std::string_view line) {
    ++logLines;
    // Whole lines only: prefix, one message, one line feed at the end.
    if (line.size() < 21 || line[4] != '/' || line[19] != ' ' || line.back() != '\n' ||
        line.find('\n') != line.size() - 1)
      ++brokenLogLines;
  });
  RunningServer server{Limits{}};
  const uint16_t port = server.port();

  std::string gliffy =
      readFile(std::string(WENDLOW_CORPUS_DIR) + "/gliffy/CRDevlin__Dev-EVote__ERD.gliffy");
  // Builds the JSON string by hand: a quote or backslash gets a backslash in front, and line feed,
  // carriage return and tab become two-character escapes. Other bytes pass unchanged, so a corpus
  // file with further control characters would give invalid JSON.
  std::string body = "{\"data\":\"";
  for (char c : gliffy) {
    if (c == '"' || c == '\\') body += '\\';
    if (c == '\n') {
      body += "\\n";
      continue;
    }
    if (c == '\r') {
      body += "\\r";
      continue;
    }
    if (c == '\t') {
      body += "\\t";
      continue;
    }
    body += c;
  }
  body += "\"}";
  const std::string apiCall =
      request("POST", "/api/convert", body, "Content-Type: application/json\r\n");
  // The upload carries the file unescaped, so the boundary must not occur as a delimiter line
  // inside it.
  std::string uploadBody =
      multipartBody("b0undary", "form-data; name=\"file\"; filename=\"erd.gliffy\"", gliffy);
  const std::string uploadCall = request(
      "POST", "/convert", uploadBody, "Content-Type: multipart/form-data; boundary=b0undary\r\n");

  // One reply of each kind is taken before the load starts. Later replies are compared with these
  // by body and Content-Type, so a bad reference ends the run at once.
  Reply apiReference, uploadReference;
  {
    Client c(port);
    c.send(apiCall);
    apiReference = c.read();
    c.send(uploadCall);
    uploadReference = c.read();
  }
  if (apiReference.status != 200 || uploadReference.status != 200) {
    std::fprintf(stderr, "reference requests failed: %d %d\n", apiReference.status,
                 uploadReference.status);
    return 1;
  }

  // Idle connections: half connected only, half with a request head begun.
  std::vector<std::unique_ptr<Client>> idle;
  idle.reserve(idleConnections);
  for (int i = 0; i < idleConnections; ++i) {
    idle.push_back(std::make_unique<Client>(port));
    // Odd indexes leave a head without its closing blank line, and even ones have sent nothing
    // yet.
    if (i % 2) idle.back()->send("GET / HTTP/1.1\r\nHost: localhost\r\n");
  }

  std::atomic<long> ok{0}, errors{0}, mismatches{0};
  // Each thread appends only to its own inner vector and the outer one keeps its size, so no lock
  // is needed. The vectors are merged after the threads are joined.
  std::vector<std::vector<double>> latencies(clients);
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      std::unique_ptr<Client> c;
      long n = 0;
      while (Clock::now() < deadline) {
        try {
          if (!c) c = std::make_unique<Client>(port);
          // One request in four is an upload. Adding t shifts the turn from client to client:
          // client 0 uploads on its first request, client 1 on its fourth.
          bool upload = (t + n++) % 4 == 0;
          auto start = Clock::now();
          // A failed send goes to the catch below, which counts an error and drops the connection,
          // and the next round opens a new one. Latency is recorded for replies that were read,
          // whatever their status.
          if (!c->send(upload ? uploadCall : apiCall)) throw std::runtime_error("send");
          Reply r = c->read();
          latencies[t].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
          const Reply& want = upload ? uploadReference : apiReference;
          if (r.status != 200) {
            ++errors;
            c.reset();
          } else if (r.body != want.body ||
                     r.header("Content-Type") != want.header("Content-Type")) {
            ++mismatches;
          } else {
            ++ok;
          }
        } catch (const std::exception&) {
          ++errors;
          c.reset();
        }
      }
    });
  }
  for (auto& t : threads) t.join();

  // The idle connections still work.
  long idleServed = 0;
  // Probes every 50th connection, 20 of the 1,000. The verdict expects exactly idleConnections /
  // 50 answers, so keep the step and that divisor equal.
  for (int i = 0; i < idleConnections; i += 50) {
    Client& c = *idle[i];
    c.send(i % 2 ? "\r\n" : request("GET", "/openapi.json"));
    if (c.read().status == 200) ++idleServed;
  }

  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) {
    // With 200 samples, p 0.99 picks index 198. The clamp keeps p = 1 inside the vector, and an
    // empty run gives 0.
    return all.empty() ? 0.0 : all[std::min(all.size() - 1, size_t(p * all.size()))];
  };
  std::printf("load test: %d clients, %d s, %d idle connections open\n", clients, seconds,
              idleConnections);
  std::printf("  requests ok: %ld (%.0f/s), errors: %ld, differing replies: %ld\n", ok.load(),
              ok.load() / double(seconds), errors.load(), mismatches.load());
  std::printf("  latency ms: p50 %.2f, p99 %.2f, max %.2f\n", pct(0.5), pct(0.99),
              all.empty() ? 0 : all.back());
  std::printf("  idle connections served afterwards: %ld of %d probed\n", idleServed,
              idleConnections / 50);
  std::printf("  log lines: %ld, broken: %ld\n", logLines.load(), brokenLogLines.load());
  idle.clear();
  logger().resetSink();
  bool passed = errors == 0 && mismatches == 0 && ok > 0 && idleServed == idleConnections / 50 &&
                brokenLogLines == 0;
  std::printf("%s\n", passed ? "PASS" : "FAIL");
  return passed ? 0 : 1;
}
