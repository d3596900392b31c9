/*
 * Starts the server binary with its standard error on a pipe and waits in the constructor for the
 * first line, which names the port. After that a thread gathers the rest of the pipe into a log
 * guarded by a mutex, while memory and CPU time are read afresh from /proc on each call. The
 * destructor kills and reaps the child first: that closes the write end, the reader sees the end
 * of the pipe, and the join can return.
 */
#pragma once

// The built wendlow-server in a child process, for the attacks that need
// their own process: its memory, its file limit, its CPU time.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wendlow::server::testing {

class SpawnedServer {
 public:
  // `fileLimit` 0 keeps the test's own limit.
  explicit SpawnedServer(std::vector<std::string> flags, rlim_t fileLimit = 0) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      if (fileLimit) {
        // Soft and hard limit are both set, so an unprivileged server cannot raise its own again.
        rlimit limit{fileLimit, fileLimit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      std::vector<std::string> args{"wendlow-server", "--listen", "127.0.0.1:0"};
      args.insert(args.end(), flags.begin(), flags.end());
      std::vector<char*> argv;
      // The pointers refer into `args`, which must not change from here to the exec.
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(WENDLOW_SERVER_BINARY, argv.data());
      std::_Exit(127);
    }
    ::close(pipeFds[1]);
    logFd_ = pipeFds[0];
    // Runs before the reader thread exists, so this line is missing from log().
    std::string line = readLine();
    size_t colon = line.rfind(':');
    if (line.find("Server listening on") == std::string::npos || colon == std::string::npos)
      throw std::runtime_error("server did not start: " + line);
    port_ = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
    // The log is read on a thread so that the server never blocks on it.
    reader_ = std::thread([this] {
      char chunk[4096];
      ssize_t n;
      while ((n = ::read(logFd_, chunk, sizeof chunk)) > 0) {
        std::lock_guard lock(mutex_);
        log_.append(chunk, size_t(n));
      }
    });
  }
  ~SpawnedServer() {
    if (alive()) ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
    ::close(logFd_);
  }
  SpawnedServer(const SpawnedServer&) = delete;
  SpawnedServer& operator=(const SpawnedServer&) = delete;

  uint16_t port() const { return port_; }
  // Signal 0 still succeeds for a child that has exited but not been waited for, hence the second
  // test.
  bool alive() const { return ::kill(pid_, 0) == 0 && !zombie(); }
  pid_t pid() const { return pid_; }

  // Resident memory in bytes.
  uint64_t rss() const { return statusField("VmRSS:") * 1024; }
  uint64_t peakRss() const { return statusField("VmHWM:") * 1024; }
  // User plus system CPU time in seconds.
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name in parentheses may hold spaces, so fields are counted from the last ')'.
    size_t at = text.rfind(')');
    std::istringstream fields(text.substr(at + 2));
    std::string skip;
    // Skips fields 3 to 13; 14 and 15 are user and system time in clock ticks.
    for (int i = 3; i < 14; ++i) fields >> skip;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / double(::sysconf(_SC_CLK_TCK));
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  bool zombie() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t at = text.rfind(')');
    // An unreadable stat file counts as gone.
    return at == std::string::npos || text.substr(at + 2, 1) == "Z";
  }
  // Gives the number in kB, as /proc writes it, or 0 when the field is absent.
  uint64_t statusField(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size()));
    return 0;
  }
  // One byte at a time, so that nothing after the newline is taken from the reader thread.
  std::string readLine() {
    std::string line;
    char c;
    while (::read(logFd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  pid_t pid_ = -1;
  int logFd_ = -1;
  uint16_t port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::string log_;
};

}  // namespace wendlow::server::testing
