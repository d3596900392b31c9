// The progress line: its text, and that it is drawn on a terminal only.
#include "cmd/cli/progress_line.h"

#include <pty.h>

#include <gtest/gtest.h>

#include <re2/re2.h>

#include "cli_test_support.h"

namespace wendlow::cli::testing {
namespace {

TEST(ProgressLine, Text) {
  struct Case {
    Progress progress;
    size_t width;
    std::string text;
  };
  const Case cases[] = {
      {{0, 115, 0, 0, 0}, 200, "  0/115   0%  0.0 kB  0.0 files/s  0:00:00 elapsed"},
      {{40, 115, 2, 1234567, 2.0},
       200,
       " 40/115  34%  1.2 MB  20.0 files/s  0:00:02 elapsed  0:00:04 left  2 failed"},
      {{11500, 11500, 0, 3'210'000'000ull, 3725.0},
       200,
       "11500/11500 100%  3.21 GB  3.1 files/s  1:02:05 elapsed"},
      {{40, 115, 2, 1234567, 2.0}, 18, " 40/115  34%  1.2 "},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProgress(c.progress, c.width), c.text);
}

// Runs wendlow with a terminal as its standard error and returns all it drew.
std::string RunOnTerminal(const fs::path& folder, std::vector<std::string> args) {
  // Starts `WENDLOW_CLI_BINARY` in a child whose terminal is 100 columns wide, then collects
  // output until the terminal closes. The child's standard output goes to the same terminal, so
  // the returned text mixes both streams.
  int terminal = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 24;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    // The child leaves through `_Exit` when `chdir` or `execv` fails, so it never returns into the
    // test runner it was forked from.
    if (::chdir(folder.c_str()) != 0) std::_Exit(126);
    std::vector<char*> argv{const_cast<char*>(WENDLOW_CLI_BINARY)};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(WENDLOW_CLI_BINARY, argv.data());
    std::_Exit(127);
  }
  std::string drawn;
  char chunk[4096];
  // Reading comes before `waitpid`, because a child that fills the terminal's buffer would block
  // while the parent waited for its end. Once the child is gone, `read` returns zero or an error,
  // and either one ends the loop.
  for (ssize_t n; (n = ::read(terminal, chunk, sizeof chunk)) > 0;)
    drawn.append(chunk, static_cast<size_t>(n));
  ::close(terminal);
  ::waitpid(pid, nullptr, 0);
  return drawn;
}

TEST(ProgressLine, DrawnInPlaceOnATerminalUnlessQuiet) {
  TempFolder folder;
  for (int i = 0; i < 50; ++i)
    WriteFile(folder / ("in/d" + std::to_string(i) + ".gliffy"), Fixture("rectangle.gliffy"));

  std::string drawn = RunOnTerminal(folder.path(), {"--no-table", "-j", "2", "-o", "out", "in"});
  // Drawn at least once, then wiped before the summary.
  EXPECT_TRUE(RE2::PartialMatch(drawn, R"(\r[ \d]\d/50 +\d+%  [0-9.]+ kB  )")) << drawn;
  EXPECT_NE(drawn.find("\x1b[K\r\x1b[Kwendlow: 50 of 50 files converted"), std::string::npos)
      << drawn;

  // The first run left its outputs in `out`, so this one needs `--force` to convert the same files
  // again.
  std::string quiet =
      RunOnTerminal(folder.path(), {"-q", "--no-table", "--force", "-o", "out", "in"});
  EXPECT_EQ(quiet, "");
}

}  // namespace
}  // namespace wendlow::cli::testing
