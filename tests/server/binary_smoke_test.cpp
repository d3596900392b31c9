// The built wendlow-server itself, on an ephemeral loopback port: serves,
// a second instance on the same port fails with one log line and status 1,
// SIGTERM shuts it down gracefully with status 0, and the flags.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "cmd/server/documents.h"
#include "test_support.h"

namespace wendlow::server {
namespace {

// Plain data with no cleanup of its own: the test has to wait for `pid` and close `outputFd`. A
// `pid` of -1 means that the pipe or the fork failed.
struct Child {
  pid_t pid = -1;
  int outputFd = -1;  // its standard error, or standard output when asked
};

// Runs the server in `dir` with one of its output streams on a pipe; the other stays the test's
// own.
Child spawn(const std::string& dir, std::vector<std::string> args, bool readStdout = false) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], readStdout ? STDOUT_FILENO : STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The codes 126 and 127 differ from the 0, 1 and 2 the tests expect of the server, so a failed
    // launch cannot pass for one of its own exits.
    if (::chdir(dir.c_str()) != 0) std::_Exit(126);
    std::vector<char*> argv{const_cast<char*>("wendlow-server")};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(WENDLOW_SERVER_BINARY, argv.data());
    std::_Exit(127);
  }
  ::close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

// Reads the child's output until `marker` arrives or it closes.
std::string readUntil(int fd, std::string_view marker) {
  std::string text;
  char chunk[4096];
  // The whole text is searched each time, so a marker split over two reads is still found. What
  // arrived in the same read after the marker is returned too. Callers pass "\x01", which the
  // expected output does not contain, to read until the child closes the pipe.
  while (text.find(marker) == std::string::npos) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// Blocks until the child ends and reaps it. Death by a signal gives -1, so it never equals an
// expected exit status.
int exitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a directory for its children to run in. The name carries the test's process id,
// so test processes running at the same time do not share one.
class ServerBinary : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir =
      std::filesystem::temp_directory_path() / ("wendlow-smoke-" + std::to_string(::getpid()));
};

// A pattern for the date and time before each log line, with the space that follows them.
constexpr const char* stamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

TEST_F(ServerBinary, ServesABusyPortEndsWithStatus1AndSigtermStopsGracefully) {
  Child first = spawn(dir, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(first.pid, 0);
  // The log line appears once the port is known, so waiting for it also saves the client from
  // connecting too early.
  std::string started = readUntil(first.outputFd, "\n");
  int port = 0;
  ASSERT_TRUE(RE2::FullMatch(
      started, std::string(stamp) + R"(Server listening on 127\.0\.0\.1:(\d+)\n)", &port))
      << started;
  ASSERT_GT(port, 0);
  testing::Client client(static_cast<uint16_t>(port));
  client.send(testing::request("GET", "/"));
  testing::Reply page = client.read();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.body, uploadPage);

  std::string busy = "127.0.0.1:" + std::to_string(port);
  Child second = spawn(dir, {"--listen", busy});
  ASSERT_GT(second.pid, 0);
  // The output is drained before the wait, so the child cannot block on a full pipe while the test
  // waits for its exit. The listening line is expected even here, ahead of the bind error.
  std::string failed = readUntil(second.outputFd, "\x01");  // all of it, up to its exit
  EXPECT_EQ(exitStatus(second.pid), 1);
  EXPECT_TRUE(RE2::FullMatch(failed, std::string(stamp) + "Server listening on " + busy + "\n" +
                                         stamp + "listen tcp " + busy +
                                         ": bind: address already in use\n"))
      << failed;
  ::close(second.outputFd);

  // A request under way when the signal comes still gets its answer.
  testing::Client inFlight(static_cast<uint16_t>(port));
  // The blank line is held back, so the request is begun but incomplete when the signal arrives.
  inFlight.send("GET /openapi.json HTTP/1.1\r\nHost: x\r\n");
  // Time for the server to read the partial head; the pause after the signal gives it time to
  // start shutting down before the head is completed.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(first.pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  inFlight.send("\r\n");
  testing::Reply last = inFlight.read();
  EXPECT_EQ(last.status, 200);
  // Tells the client that the connection will not be reused, as the server is stopping.
  EXPECT_EQ(last.header("Connection"), "close");
  EXPECT_EQ(last.body, openAPIDocument);
  // The log expected below counts 2 open connections because `client` is still in scope beside
  // `inFlight`, and 0 requests in flight because the second head was unfinished at that moment.
  std::string stopping = readUntil(first.outputFd, "\x01");
  EXPECT_EQ(exitStatus(first.pid), 0);
  EXPECT_TRUE(RE2::FullMatch(
      stopping, std::string(stamp) + "received SIGTERM\n" + stamp +
                    R"(shutting down: no new connections; 2 open, 0 requests in flight\n)" + stamp +
                    "shutdown: every request finished\n" + stamp + "server stopped\n"))
      << stopping;
  ::close(first.outputFd);
}

// Reads the child's output until it holds `lines` lines, it closes, or
// `patience` passes.
std::string readLines(int fd, size_t lines, std::chrono::milliseconds patience) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + patience;
  char chunk[65536];
  while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The server keeps the pipe open while it runs, so a plain read would hang if a line were
    // lost. Each poll gets only the time left to the one deadline, so a slow trickle of output
    // cannot stretch the total wait.
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

// Conversions on many connections at once: every log line arrives whole,
// while the server runs, none lost or run together.
TEST_F(ServerBinary, LogLinesOfConcurrentRequestsArriveWholeWhileServing) {
  Child server = spawn(dir, {"--listen", "127.0.0.1:0", "--io-threads", "4"});
  ASSERT_GT(server.pid, 0);
  std::string started = readUntil(server.outputFd, "\n");
  int port = 0;
  ASSERT_TRUE(RE2::FullMatch(
      started, std::string(stamp) + R"(Server listening on 127\.0\.0\.1:(\d+)\n)", &port))
      << started;
  // 8 x 25 = 200 conversions at four log lines each, so 800 lines are expected.
  constexpr int connections = 8, perConnection = 25;
  const std::string diagram = R"({"stage":{}})";
  // Once unescaped the data is {"stage":{}}, 12 bytes long, which is the input size the log
  // pattern demands.
  const std::string body = R"({"data":"{\"stage\":{}}"})";
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < connections; ++c)
    clients.emplace_back([&] {
      testing::Client client(static_cast<uint16_t>(port));
      for (int i = 0; i < perConnection; ++i) {
        client.send(testing::request("POST", "/api/convert", body));
        if (client.read().status == 200) ++answered;
      }
    });
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered, connections * perConnection);

  constexpr size_t expected = 4 * connections * perConnection;
  // Read while the server is still running, so lines held back until exit would be missing here.
  std::string log = readLines(server.outputFd, expected, std::chrono::seconds(10));
  std::map<std::string, size_t> kinds;
  std::istringstream lines(log);
  // The stamp stands outside the group, so `message` starts at the bracketed tag. Two lines run
  // together, or one cut short, match none of the four forms.
  const RE2 line(std::string(stamp) + R"((\[api\] POST /api/convert from 127\.0\.0\.1:\d+|)"
                                      R"(\[convert\] starting, input bytes: 12|)"
                                      R"(\[convert\] done, output bytes: \d+|)"
                                      R"(\[api\] conversion succeeded, warn: "", bytes out: \d+))");
  for (std::string text; std::getline(lines, text);) {
    std::string message;
    EXPECT_TRUE(RE2::FullMatch(text, line, &message)) << text;
    // Cutting at the first digit drops ports and sizes: "[convert] starting, input bytes: 12" is
    // counted under "[convert] starting, input bytes: ". That leaves one key for each of the four
    // forms.
    ++kinds[message.substr(0, message.find_first_of("0123456789"))];
  }
  EXPECT_EQ(kinds.size(), 4u);
  // Each kind must occur 200 times, so a lost line of one kind cannot be hidden by an extra one of
  // another.
  for (const auto& [kind, count] : kinds) EXPECT_EQ(count, expected / 4) << kind;

  ::kill(server.pid, SIGTERM);
  EXPECT_EQ(exitStatus(server.pid), 0);
  ::close(server.outputFd);
}

TEST_F(ServerBinary, FlagsHelpAndVersion) {
  // Help and version go to standard output, whereas the errors for bad flags further down are read
  // from standard error.
  Child help = spawn(dir, {"--help"}, /*readStdout=*/true);
  std::string text = readUntil(help.outputFd, "\x01");
  EXPECT_EQ(exitStatus(help.pid), 0);
  for (const char* flag :
       {"--listen ADDR:PORT", "--max-body BYTES", "--memory-budget BYTES", "--max-connections N",
        "--header-timeout SECONDS", "--body-timeout SECONDS", "--idle-timeout SECONDS",
        "--write-timeout SECONDS", "--shutdown-grace SECONDS", "--version"})
    EXPECT_THAT(text, ::testing::HasSubstr(flag));
  ::close(help.outputFd);

  Child version = spawn(dir, {"--version"}, true);
  EXPECT_EQ(readUntil(version.outputFd, "\x01"), "wendlow-server 1.0.0\n");
  EXPECT_EQ(exitStatus(version.pid), 0);
  ::close(version.outputFd);

  // Each case pairs the arguments with the first line of the error; the hint that follows is the
  // same for all. Status 2 marks a usage error, apart from the 1 of a failed bind.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"--port", "80"}, "wendlow-server: unknown flag --port\n"},
      {{"--max-body", "lots"}, "wendlow-server: invalid value \"lots\" for --max-body\n"},
      {{"--idle-timeout"}, "wendlow-server: flag --idle-timeout needs a value\n"},
      {{"8080"}, "wendlow-server: unexpected argument \"8080\"\n"},
  };
  for (const auto& [args, message] : bad) {
    // Adds the expected message to a failure, which shows the case that broke.
    SCOPED_TRACE(message);
    Child child = spawn(dir, args);
    EXPECT_EQ(readUntil(child.outputFd, "\x01"),
              std::string(message) + "Run wendlow-server --help for the flags.\n");
    EXPECT_EQ(exitStatus(child.pid), 2);
    ::close(child.outputFd);
  }
}

}  // namespace
}  // namespace wendlow::server
