// A mixed soak of the built server: conversions (API and upload) of the
// whole corpus, large bodies, refused bodies and smuggling attempts, slow and
// idle connections, for 10 minutes (WENDLOW_SOAK_SECONDS overrides). The
// server's memory is sampled each second. Passes when every reply is the
// expected one, the server lives, and its memory after the load is back
// under 100 MiB. Run by `make soak`.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "../test_support.h"
#include "spawned_server.h"

using namespace wendlow::server::testing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr double MiB = 1 << 20;

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass for a
  // control character below.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      // An escape is six characters and the terminating null, so eight bytes are enough.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main() {
  const char* override = std::getenv("WENDLOW_SOAK_SECONDS");
  // Text that is not a number gives 0, and the sampling loop then does not run at all.
  const int seconds = override ? std::atoi(override) : 600;
  const char* corpusOverride = std::getenv("WENDLOW_CORPUS_DIR");
  const std::string corpus = corpusOverride ? corpusOverride : WENDLOW_CORPUS_DIR;
  std::vector<std::string> apiCalls, uploads;
  // Each pass adds to both lists, so one index means the same document in `apiCalls`, `uploads`
  // and the two status lists filled from them.
  for (const auto& entry : std::filesystem::directory_iterator(corpus + "/gliffy")) {
    std::string gliffy = readFile(entry.path());
    apiCalls.push_back(request("POST", "/api/convert", "{\"data\":" + jsonString(gliffy) + "}"));
    uploads.push_back(request(
        "POST", "/convert",
        multipartBody("b0undary", "form-data; name=\"file\"; filename=\"d.gliffy\"", gliffy),
        "Content-Type: multipart/form-data; boundary=b0undary\r\n"));
  }
  // A large body: a real document padded with 40 MiB of white space.
  std::string padded =
      "{\"data\":" + jsonString(readFile(corpus + "/gliffy/CRDevlin__Dev-EVote__ERD.gliffy")) +
      std::string(40 << 20, ' ') + "}";
  // The padding stands between the string and the closing brace, where JSON allows white space, so
  // the body remains valid and a 200 is expected.
  const std::string large = request("POST", "/api/convert", padded);

  SpawnedServer server({});
  // What each document gets: a few of the corpus do not convert.
  std::vector<int> apiStatus, uploadStatus;
  {
    // Asked one by one before the load starts. The answers become the expected ones, so the soak
    // checks that load changes no status, not that a document ought to convert.
    Client client(server.port());
    for (size_t i = 0; i < apiCalls.size(); ++i) {
      client.send(apiCalls[i]);
      apiStatus.push_back(client.read().status);
      client.send(uploads[i]);
      uploadStatus.push_back(client.read().status);
    }
  }
  std::printf("soak: %d s, %zu documents, server RSS at start %.1f MiB\n", seconds, apiCalls.size(),
              server.rss() / MiB);
  std::atomic<bool> done{false};
  std::atomic<long> replies{0}, wrong{0};
  // Called from many threads, hence the atomic counters. `wrong` goes up only on a mismatch, as
  // the && stops before it otherwise, and just the first ten are printed.
  auto expect = [&](int got, int want, const char* what) {
    ++replies;
    if (got != want && ++wrong <= 10)
      std::printf("unexpected %d (wanted %d) for %s\n", got, want, what);
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < 24; ++t) {
    threads.emplace_back([&, t] {
      // Seeded with the thread's number, so each thread draws the same sequence of choices in
      // every run.
      std::mt19937 random(t);
      while (!done) {
        Client client(server.port());
        // Up to 50 requests share a connection before a new one is opened, which exercises both
        // reuse and renewal.
        for (int i = 0; i < 50 && !done; ++i) {
          // About one request in four is an upload.
          bool upload = random() % 4 == 0;
          size_t doc = random() % apiCalls.size();
          client.send(upload ? uploads[doc] : apiCalls[doc]);
          expect(client.read().status, upload ? uploadStatus[doc] : apiStatus[doc],
                 upload ? "upload" : "api");
        }
      }
    });
  }
  threads.emplace_back([&] {  // large bodies, two at a time
    while (!done) {
      Client a(server.port()), b(server.port());
      a.send(large);
      b.send(large);
      expect(a.read().status, 200, "large body");
      expect(b.read().status, 200, "large body");
    }
  });
  threads.emplace_back([&] {  // refusals
    // The first length is 2^32, which would wrap to 0 in 32 bits. The second entry carries another
    // request behind the first, and only the first reply is read. The last sends all 9 bytes it
    // announces, but they are JSON without its closing brace.
    const std::pair<std::string, int> attacks[] = {
        {"POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: 4294967296\r\n\r\n", 413},
        {"POST /api/convert HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nContent-Length: "
         "0\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n",
         400},
        {"GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        {"POST /api/convert HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\n{\"data\":1", 400},
    };
    while (!done) {
      for (const auto& [bytes, status] : attacks) {
        Client client(server.port());
        client.send(bytes);
        expect(client.read().status, status, "attack");
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  threads.emplace_back([&] {  // 500 idle and slow connections, renewed
    std::vector<std::unique_ptr<Client>> held;
    while (!done) {
      while (held.size() < 500) {
        held.push_back(std::make_unique<Client>(server.port()));
        if (held.size() % 2) held.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
      }
      for (size_t i = 1; i < held.size(); i += 2) held[i]->send("a");
      // The oldest 50 are closed each round and replaced in the next, so a connection lasts about
      // ten rounds.
      held.erase(held.begin(), held.begin() + 50);
      std::this_thread::sleep_for(1s);
    }
  });

  uint64_t peak = 0;
  auto start = Clock::now();
  for (int s = 1; s <= seconds; ++s) {
    // Sleeping until a point counted from `start` keeps the samples a second apart on average,
    // however long the printing takes.
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    peak = std::max(peak, server.rss());
    if (s % 30 == 0 || s == seconds)
      std::printf("%4d s: %ld replies, RSS %.1f MiB, peak %.1f MiB\n", s, replies.load(),
                  server.rss() / MiB, peak / MiB);
    std::fflush(stdout);
  }
  // The threads look at the flag between requests, so the joins also wait for the replies still
  // due.
  done = true;
  for (auto& t : threads) t.join();
  // By now the joined threads have closed their connections; the pause gives the server time to
  // release what it held for them.
  std::this_thread::sleep_for(15s);
  uint64_t after = server.rss();
  std::printf("after the load (15 s): RSS %.1f MiB; peak during %.1f MiB; %ld replies, %ld wrong\n",
              after / MiB, peak / MiB, replies.load(), wrong.load());
  bool ok = server.alive() && wrong == 0 && after < (100 << 20);
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
