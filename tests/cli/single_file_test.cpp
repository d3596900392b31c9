// One input at a time: where the output goes, the table it is converted
// with, and an existing output kept.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "wendlow/wendlow.h"

namespace wendlow::cli::testing {
namespace {

// Converts the fixture through the library in this process, giving the text the program's output
// is compared with. The check is an `EXPECT`, as an `ASSERT` cannot be used in a function that
// returns a value; a failed conversion therefore yields an empty string.
std::string ConvertedWith(const std::string& fixture,
                          std::shared_ptr<const TranslationTable> table = NoTranslationTable()) {
  auto conversion = Convert(Fixture(fixture), ConvertOptions{std::move(table), false});
  EXPECT_TRUE(conversion.has_value());
  return conversion ? conversion->xml : std::string();
}

TEST(SingleFile, WritesTheDrawioFileBesideTheInput) {
  TempFolder folder;
  WriteFile(folder / "flow.chart.gliffy", Fixture("rectangle.gliffy"));
  // Only the last extension is replaced, so `flow.chart.gliffy` becomes `flow.chart.drawio` and
  // not `flow.drawio`.
  Finished run = RunWendlow(folder.path(), {"--no-table", "flow.chart.gliffy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(folder / "flow.chart.drawio"), ConvertedWith("rectangle.gliffy"));
  // Comparing the whole listing also catches a temporary file left behind.
  EXPECT_EQ(ListFiles(folder.path()),
            (std::vector<std::string>{"flow.chart.drawio", "flow.chart.gliffy"}));
}

// The longest name a folder holds (255 bytes) converts: the temporary file
// beside it needs a name of its own that fits as well.
TEST(SingleFile, TheLongestFileNameConverts) {
  TempFolder folder;
  // 248 characters plus the 7 of ".gliffy" make 255. ".drawio" is also 7 long, so the output name
  // sits exactly at the limit too.
  const std::string stem(248, 'n');
  WriteFile(folder / (stem + ".gliffy"), Fixture("rectangle.gliffy"));
  Finished run = RunWendlow(folder.path(), {"--no-table", stem + ".gliffy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(folder / (stem + ".drawio")), ConvertedWith("rectangle.gliffy"));
  EXPECT_EQ(ListFiles(folder.path()),
            (std::vector<std::string>{stem + ".drawio", stem + ".gliffy"}));
}

TEST(SingleFile, OutputFileStandardStreamsAndFolder) {
  struct Case {
    std::vector<std::string> args;
    bool feedStandardInput;
    std::string writtenFile;  // empty: the XML goes to standard output
  };
  // The rows cover standard input and a named input, each written to standard output and to a
  // named file. The last row ends its output in a slash, which makes it a folder: `made` does not
  // exist yet, and the file inside takes the input's base name.
  const Case cases[] = {
      {{"-"}, true, ""},
      {{"-o", "-", "a.gliffy"}, false, ""},
      {{"-o", "named.drawio", "a.gliffy"}, false, "named.drawio"},
      {{"-o", "from-stdin.drawio", "-"}, true, "from-stdin.drawio"},
      {{"-o", "made/", "a.gliffy"}, false, "made/a.drawio"},
  };
  std::string expected = ConvertedWith("rectangle.gliffy");
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / "a.gliffy", Fixture("rectangle.gliffy"));
    // `expected` was converted without a table, so each run has to do without one as well.
    std::vector<std::string> args{"--no-table"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Finished run =
        RunWendlow(folder.path(), args, c.feedStandardInput ? Fixture("rectangle.gliffy") : "");
    SCOPED_TRACE(args.back() + " -> " + c.writtenFile);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.writtenFile.empty()) {
      EXPECT_EQ(run.out, expected);
      // With the XML on standard output, the input must remain the only file in the folder.
      EXPECT_EQ(ListFiles(folder.path()), std::vector<std::string>{"a.gliffy"});
    } else {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(ReadFile(folder / c.writtenFile), expected);
    }
  }
}

TEST(SingleFile, AFailedConversionWritesNothing) {
  TempFolder folder;
  WriteFile(folder / "bad.gliffy", Fixture("not-json.gliffy"));
  // The library supplies the expected message, so this test checks the prefix and the exit status
  // without fixing the parser's wording.
  auto expected = Convert(Fixture("not-json.gliffy"), ConvertOptions{NoTranslationTable(), false});
  ASSERT_FALSE(expected.has_value());
  Finished run = RunWendlow(folder.path(), {"--no-table", "bad.gliffy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wendlow: bad.gliffy: " + expected.error().message + "\n");
  EXPECT_EQ(ListFiles(folder.path()), std::vector<std::string>{"bad.gliffy"});
}

// A file name cannot send escape sequences to the terminal that shows the
// error: its control characters are printed as "?", single file or batch.
TEST(SingleFile, ControlCharactersOfANameAreNotPrinted) {
  TempFolder folder;
  // The literal is split because a hex escape takes every hex digit that follows: written in one
  // piece, the "b" would be read as part of `\x9b`. The name holds ESC, BEL, a second ESC and the
  // two bytes `c2 9b`, which are the UTF-8 form of the control character U+009B.
  const std::string name =
      "a\x1b]0;owned\x07\x1b[2J\xc2\x9b"
      "b.gliffy";
  WriteFile(folder / name, Fixture("not-json.gliffy"));
  WriteFile(folder / "ok.gliffy", Fixture("rectangle.gliffy"));
  auto expected = Convert(Fixture("not-json.gliffy"), ConvertOptions{NoTranslationTable(), false});
  ASSERT_FALSE(expected.has_value());

  Finished single = RunWendlow(folder.path(), {"--no-table", name});
  EXPECT_EQ(single.status, 1);
  EXPECT_EQ(single.err, "wendlow: a?]0;owned??[2J?b.gliffy: " + expected.error().message + "\n");

  // A second input makes this a batch, where the name is printed by the closing summary instead.
  // One failed file is enough for status 1, even though `ok.gliffy` converts.
  Finished batch = RunWendlow(folder.path(), {"--no-table", "-o", "out", name, "ok.gliffy"});
  EXPECT_EQ(batch.status, 1);
  EXPECT_NE(batch.err.find("failed: a?]0;owned??[2J?b.gliffy: "), std::string::npos) << batch.err;
  EXPECT_EQ(batch.err.find('\x1b'), std::string::npos) << batch.err;
}

TEST(SingleFile, AnExistingOutputIsKeptUnlessForced) {
  TempFolder folder;
  WriteFile(folder / "a.gliffy", Fixture("rectangle.gliffy"));
  WriteFile(folder / "a.drawio", "keep me");

  // Refusing to replace a file counts as a failed conversion with status 1, not as a usage error
  // with status 2.
  Finished kept = RunWendlow(folder.path(), {"--no-table", "a.gliffy"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "wendlow: a.gliffy: a.drawio exists already (use --force to replace it)\n");
  EXPECT_EQ(ReadFile(folder / "a.drawio"), "keep me");

  Finished forced = RunWendlow(folder.path(), {"--no-table", "--force", "a.gliffy"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadFile(folder / "a.drawio"), ConvertedWith("rectangle.gliffy"));
  EXPECT_EQ(ListFiles(folder.path()), (std::vector<std::string>{"a.drawio", "a.gliffy"}));
}

// A write that fails half-way (here a file size limit, as a full disk would)
// leaves neither a partial output nor the temporary file.
TEST(SingleFile, AFailedWriteLeavesNothingBehind) {
  TempFolder folder;
  WriteFile(folder / "a.gliffy", Fixture("rectangle.gliffy"));
  // The run below is limited to 100 bytes per file. The output must be larger than that, or the
  // write would succeed and the test would show nothing.
  ASSERT_GT(ConvertedWith("rectangle.gliffy").size(), 100u);
  Finished run =
      Process({"--no-table", "a.gliffy"}, folder.path(), WENDLOW_CLI_BINARY, 100).Finish();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "wendlow: a.gliffy: a.drawio: File too large\n");
  EXPECT_EQ(ListFiles(folder.path()), std::vector<std::string>{"a.gliffy"});
}

// The table is chosen once per run: --table, --no-table, or the shipped one
// found from the program's own folder.
TEST(SingleFile, TranslationTableChoice) {
  TempFolder folder;
  const std::string table = "com.gliffy.shape.basic.basic_v1.default.rectangle=fromTable;\n";
  WriteFile(folder / "table.properties", table);
  WriteFile(folder / "a.gliffy", Fixture("rectangle.gliffy"));
  WriteFile(folder / "b.gliffy", Fixture("rectangle.gliffy"));
  auto loaded = LoadTranslationTable((folder / "table.properties").string());
  ASSERT_TRUE(loaded.has_value());
  const std::string withTable = ConvertedWith("rectangle.gliffy", *loaded);
  const std::string withoutTable = ConvertedWith("rectangle.gliffy");
  // If the table made no difference to this fixture, the comparisons below could not tell which
  // table a run had used.
  ASSERT_NE(withTable, withoutTable);

  Finished given =
      RunWendlow(folder.path(), {"--table", "table.properties", "-o", "-", "a.gliffy"});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, withTable);

  // A copy of the program with the table installed above its bin folder,
  // and one with no table anywhere near it.
  fs::create_directories(folder / "installed/bin");
  fs::create_directories(folder / "installed/share/wendlow");
  // The program is copied because it looks for its table relative to its own location:
  // `installed/bin/wendlow` finds `installed/share/wendlow`.
  fs::copy_file(WENDLOW_CLI_BINARY, folder / "installed/bin/wendlow");
  WriteFile(folder / "installed/share/wendlow/gliffyTranslation.properties", table);
  fs::create_directories(folder / "bare/bin");
  fs::copy_file(WENDLOW_CLI_BINARY, folder / "bare/bin/wendlow");

  Finished installed = RunWendlow(folder.path(), {"-o", "-", "a.gliffy"}, "",
                                  (folder / "installed/bin/wendlow").string());
  EXPECT_EQ(installed.status, 0) << installed.err;
  // A table found this way is used silently; the notice checked further down belongs to a run that
  // finds none.
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(installed.out, withTable);

  // Two inputs show that the notice is printed once per run, not once per file. It appears despite
  // `-q`, and the run still ends with status 0.
  Finished bare = RunWendlow(folder.path(), {"-q", "-o", "out", "a.gliffy", "b.gliffy"}, "",
                             (folder / "bare/bin/wendlow").string());
  EXPECT_EQ(bare.status, 0) << bare.err;
  // The notice names both places that were tried: `share/wendlow` beside the `bin` folder, then
  // `share/wendlow` inside it.
  const std::string bareBin = (folder / "bare/bin").string();
  EXPECT_EQ(bare.err, "wendlow: no translation table at " + (folder / "bare").string() +
                          "/share/wendlow/gliffyTranslation.properties or " + bareBin +
                          "/share/wendlow/gliffyTranslation.properties; converting without one"
                          " (give --table FILE, or --no-table to silence this)\n");
  EXPECT_EQ(ReadFile(folder / "out/a.drawio"), withoutTable);
  EXPECT_EQ(ReadFile(folder / "out/b.drawio"), withoutTable);
}

}  // namespace
}  // namespace wendlow::cli::testing
