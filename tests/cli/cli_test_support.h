#pragma once

// Runs the built wendlow as a process, and keeps each test's files in a
// folder of its own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace wendlow::cli::testing {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string Fixture(const std::string& name) {
  return ReadFile(fs::path(WENDLOW_CLI_FIXTURES_DIR) / name);
}

// The shared corpus: $WENDLOW_CORPUS_DIR when set, else beside the source tree.
inline fs::path CorpusDir() {
  const char* given = std::getenv("WENDLOW_CORPUS_DIR");
  return given && *given ? fs::path(given) : fs::path(WENDLOW_CORPUS_DIR);
}

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "wendlow-cli-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& relative) const { return path_ / relative; }

 private:
  fs::path path_;
};

// The files below a folder, relative and sorted.
inline std::vector<std::string> ListFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Finished {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// A running wendlow with pipes on its standard streams.
class Process {
 public:
  // `maxFileBytes` > 0 caps the size of any file the process writes, as a
  // full disk would.
  Process(const std::vector<std::string>& args, const fs::path& folder,
          const std::string& program = WENDLOW_CLI_BINARY, rlim_t maxFileBytes = 0) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      if (::chdir(folder.c_str()) != 0) std::_Exit(126);
      rlimit limit{maxFileBytes, maxFileBytes};
      if (maxFileBytes > 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(126);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) ::close(fd);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Feeds standard input (then closes it) and reads both outputs to the end.
  Finished Finish(const std::string& input = {}) {
    Finished done;
    done.err = std::move(errSoFar_);
    done.out = std::move(outSoFar_);
    std::string_view pending = input;
    if (pending.empty()) closeFd(in_);
    ::signal(SIGPIPE, SIG_IGN);
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}};
      if (::poll(fds, 3, -1) < 0) continue;
      if (fds[0].revents) drain(out_, done.out);
      if (fds[1].revents) drain(err_, done.err);
      if (in_ >= 0 && fds[2].revents) {
        ssize_t n = ::write(in_, pending.data(), pending.size());
        if (n > 0) pending.remove_prefix(static_cast<size_t>(n));
        if (n < 0 || pending.empty()) closeFd(in_);
      }
    }
    closeFd(in_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    done.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return done;
  }

  // Reads standard output until `text` has appeared in it.
  std::string ReadOutputUntil(const std::string& text) {
    while (outSoFar_.find(text) == std::string::npos && out_ >= 0) drain(out_, outSoFar_);
    return outSoFar_;
  }

  // Reads standard error until `text` has appeared in it.
  std::string ReadErrorUntil(const std::string& text) {
    while (errSoFar_.find(text) == std::string::npos && err_ >= 0) drain(err_, errSoFar_);
    return errSoFar_;
  }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void drain(int& fd, std::string& into) {
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0)
      into.append(chunk, static_cast<size_t>(n));
    else
      closeFd(fd);
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outSoFar_;
  std::string errSoFar_;
};

// Runs wendlow in `folder` to its end.
inline Finished RunWendlow(const fs::path& folder, const std::vector<std::string>& args,
                           const std::string& input = {},
                           const std::string& program = WENDLOW_CLI_BINARY) {
  return Process(args, folder, program).Finish(input);
}

}  // namespace wendlow::cli::testing
