// The built wendlow-server itself: serves on :8080, and a second instance
// fails to listen with one log line and exit status 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <re2/re2.h>
#include "cmd/server/documents.h"
#include "test_support.h"

namespace wendlow::server {
namespace {

bool port8080Free() {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(8080);
  addr.sin6_addr = in6addr_any;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

struct Child {
  pid_t pid = -1;
  int stderrFd = -1;
};

Child spawn(const std::string& dir) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (::chdir(dir.c_str()) != 0) std::_Exit(126);
    ::execl(WENDLOW_SERVER_BINARY, "wendlow-server", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

// Reads the child's standard error until `marker` arrives or it closes.
std::string readUntil(int fd, std::string_view marker) {
  std::string text;
  char chunk[4096];
  while (text.find(marker) == std::string::npos) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

TEST(ServerBinary, ServesOn8080AndABusyPortEndsWithStatus1) {
  if (!port8080Free()) GTEST_SKIP() << "port 8080 is in use; the binary smoke test needs it free";
  std::string dir =
      std::filesystem::temp_directory_path() / ("wendlow-smoke-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  Child first = spawn(dir);
  ASSERT_GT(first.pid, 0);
  std::string started = readUntil(first.stderrFd, "\n");
  EXPECT_TRUE(
      RE2::FullMatch(started, R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Server listening on :8080\n)"))
      << started;
  // Listening starts right after the line: retry briefly.
  testing::Reply page;
  for (int attempt = 0; attempt < 100 && page.status == 0; ++attempt) {
    try {
      testing::Client client(8080);
      client.send(testing::request("GET", "/"));
      page = client.read();
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.body, uploadPage);

  Child second = spawn(dir);
  ASSERT_GT(second.pid, 0);
  std::string failed = readUntil(second.stderrFd, "\x01");  // all of it, up to its exit
  int status = 0;
  ::waitpid(second.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(RE2::FullMatch(
      failed,
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Server listening on :8080\n)"
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} listen tcp :8080: bind: address already in use\n)"))
      << failed;

  ::kill(first.pid, SIGTERM);
  ::waitpid(first.pid, &status, 0);
  ::close(first.stderrFd);
  ::close(second.stderrFd);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wendlow::server
