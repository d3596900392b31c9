// Usage errors end with status 2 before anything is written; --help and
// --version answer on standard output.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "cli_test_support.h"

namespace wendlow::cli::testing {
namespace {

TEST(Usage, ErrorsExitWithStatus2AndWriteNothing) {
  // `message` needs to be only a part of standard error, since a hint about `--help` is printed as
  // well. Its wording also decides below whether the row is run with `--no-table`.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "inputs is required"},
      {{"missing.gliffy"}, "wendlow: missing.gliffy: No such file or directory\n"},
      {{"-j", "0", "a.gliffy"}, "--jobs: Value 0 not in range 1 to 4096"},
      {{"--bogus", "a.gliffy"}, "--bogus"},
      {{"--table", "t.properties", "--no-table", "a.gliffy"}, "excludes --no-table"},
      {{"--table", "absent.properties", "a.gliffy"},
       "wendlow: cannot read translation table absent.properties: No such file or directory\n"},
      {{"--table", ".", "a.gliffy"}, "wendlow: cannot read translation table .: it is a folder\n"},
      {{"-", "a.gliffy"}, "wendlow: - (standard input) must be the only input\n"},
      {{"-o", "folder/", "-"}, "wendlow: standard input needs an output file name, not a folder"},
      {{"-o", "-", "a.gliffy", "b.gliffy"}, "wendlow: -o - (standard output) takes a single input"},
      {{"-o", "t.properties", "a.gliffy", "b.gliffy"},
       "wendlow: the output of several inputs must be a folder, and t.properties is a file\n"},
      {{"-o", "a.gliffy", "a.gliffy"}, "  a.gliffy would write over the input a.gliffy\n"},
      {{"--report", "absent/report.json", "a.gliffy"},
       "wendlow: --report absent/report.json: no such folder\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    // The contents hardly matter, as these runs must end before any conversion. `t.properties`
    // serves both as a table and as an existing file that cannot be the output folder of two
    // inputs.
    WriteFile(folder / "a.gliffy", "{}");
    WriteFile(folder / "b.gliffy", "{}");
    WriteFile(folder / "t.properties", "");
    std::vector<std::string> args{"--no-table"};
    // `--table` and `--no-table` exclude each other, so a default `--no-table` would hide the
    // error that a `--table` row is after. Those rows are recognised by the word "table" in their
    // message; a new row about tables must contain it too. The row that tests the exclusion passes
    // both options itself.
    if (c.message.find("table") != std::string::npos) args.clear();
    args.insert(args.end(), c.args.begin(), c.args.end());
    Finished run = RunWendlow(folder.path(), args);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Run with --help for more information."), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // The listing must be unchanged, which also shows that an output folder named in the arguments
    // was not created.
    EXPECT_EQ(ListFiles(folder.path()),
              (std::vector<std::string>{"a.gliffy", "b.gliffy", "t.properties"}));
  }
}

TEST(Usage, HelpAndVersion) {
  TempFolder folder;
  Finished help = RunWendlow(folder.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // `rfind` with position 0 can match only at the start, so this checks how the text begins.
  EXPECT_EQ(help.out.rfind("wendlow converts Gliffy diagrams", 0), 0u) << help.out;
  for (const char* part : {"Usage: wendlow [OPTIONS] inputs...", "-j,--jobs", "--follow-links",
                           "OUT/<its base name>.drawio", "Exit status: 0 all converted"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;

  Finished version = RunWendlow(folder.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  // A full match means the version line is all that goes to standard output.
  EXPECT_TRUE(RE2::FullMatch(version.out, R"(wendlow \d+\.\d+\.\d+\n)")) << version.out;
}

}  // namespace
}  // namespace wendlow::cli::testing
