// Folders and many files: the mirrored tree, the summary, the JSON report,
// collisions refused before writing, links and the bounds of the output folder.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "report_reader.h"
#include "wendlow/wendlow.h"

namespace wendlow::cli::testing {
namespace {

// Runs the built program over small folder trees and checks its exit status, standard error,
// written files and JSON report. The expected XML, warnings and error texts come from converting
// the same fixture inside this process without a translation table, which is why every run passes
// --no-table. Each run starts in a temporary folder and names its inputs by relative path, so
// messages and report entries can be compared with fixed text.
Result<Conversion> ConvertFixture(const std::string& name, bool allPages = false) {
  return Convert(Fixture(name), ConvertOptions{NoTranslationTable(), allPages});
}

// in/top.gliffy, in/sub/{c,bad}.gliffy, in/sub/deeper/Two.GLIFFY (pages), a
// text file to pass over, and a lone file elsewhere.
void WriteTree(const TempFolder& folder) {
  WriteFile(folder / "in/top.gliffy", Fixture("rectangle.gliffy"));
  WriteFile(folder / "in/sub/c.gliffy", Fixture("rectangle.gliffy"));
  // The one input of this tree that cannot be converted, so a run over "in" ends with status 1.
  WriteFile(folder / "in/sub/bad.gliffy", Fixture("not-json.gliffy"));
  // The upper-case extension shows that inputs are matched whatever its case, and that the whole
  // of it is replaced: Two.GLIFFY becomes Two.drawio.
  WriteFile(folder / "in/sub/deeper/Two.GLIFFY", Fixture("two-pages.gliffy"));
  WriteFile(folder / "in/sub/notes.txt", "not a diagram");
  WriteFile(folder / "elsewhere/lone.gliffy", Fixture("rectangle.gliffy"));
}

// Returns a pointer into `report`, so the report must outlive it. An input without a record gives
// nullptr, which callers assert against before reading fields.
const ReportRecord* RecordOf(const Report& report, const std::string& input) {
  for (const ReportRecord& record : report.files)
    if (record.at("input") == input) return &record;
  return nullptr;
}

TEST(Batch, FolderTreeWithAFailingFile) {
  TempFolder folder;
  WriteTree(folder);
  Finished run = RunWendlow(folder.path(), {"--no-table", "-j", "3", "-o", "out", "--report",
                                            "report.json", "in", "elsewhere/lone.gliffy"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");

  // Every other file is written, mirrored below out, the lone file by its name.
  EXPECT_EQ(ListFiles(folder / "out"),
            (std::vector<std::string>{"lone.drawio", "sub/c.drawio", "sub/deeper/Two.drawio",
                                      "top.drawio"}));
  auto rectangle = ConvertFixture("rectangle.gliffy");
  ASSERT_TRUE(rectangle.has_value());
  EXPECT_EQ(ReadFile(folder / "out/sub/c.drawio"), rectangle->xml);
  auto pages = ConvertFixture("two-pages.gliffy");
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(ReadFile(folder / "out/sub/deeper/Two.drawio"), pages->xml);

  // The summary names the failure with the conversion's own error text.
  auto broken = ConvertFixture("not-json.gliffy");
  ASSERT_FALSE(broken.has_value());
  // Five inputs are top, c, bad, Two and lone; notes.txt is not counted. The text is matched in
  // two pieces, so what stands between the parentheses is left open here.
  EXPECT_NE(run.err.find("wendlow: 4 of 5 files converted ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("), 1 failed, in "), std::string::npos) << run.err;
  // The newlines on both sides make this match a whole line, so extra text around the message
  // would fail.
  EXPECT_NE(run.err.find("\nfailed: in/sub/bad.gliffy: " + broken.error().message + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress line off a terminal";

  Report report = ReadReport(ReadFile(folder / "report.json"));
  ASSERT_TRUE(report.valid) << ReadFile(folder / "report.json");
  ASSERT_EQ(report.files.size(), 5u);
  // Two.GLIFFY converts with a warning and still counts here: top, c, Two and lone make 4.
  EXPECT_EQ(report.totals["converted"], "4");
  EXPECT_EQ(report.totals["failed"], "1");
  EXPECT_EQ(report.totals["notStarted"], "0");
  EXPECT_EQ(report.totals["interrupted"], "false");

  const ReportRecord* bad = RecordOf(report, "in/sub/bad.gliffy");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->at("status"), "failed");
  EXPECT_EQ(bad->at("error"), broken.error().message);
  // A failed record still names the output it was meant for, though that file does not exist.
  EXPECT_EQ(bad->at("output"), "out/sub/bad.drawio");
  EXPECT_EQ(bad->count("warning"), 0u);

  const ReportRecord* top = RecordOf(report, "in/top.gliffy");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->at("status"), "converted");
  EXPECT_EQ(top->at("output"), "out/top.drawio");
  EXPECT_EQ(top->at("bytesIn"), std::to_string(Fixture("rectangle.gliffy").size()));
  EXPECT_EQ(top->at("bytesOut"), std::to_string(rectangle->xml.size()));
  EXPECT_EQ(top->count("error"), 0u);
  // The time differs from run to run, so only its being a number that is not negative is checked.
  EXPECT_GE(std::stod(top->at("ms")), 0.0);
  ASSERT_NE(RecordOf(report, "elsewhere/lone.gliffy"), nullptr);
  EXPECT_EQ(RecordOf(report, "elsewhere/lone.gliffy")->at("output"), "out/lone.drawio");
}

// File names may hold any byte: the report stays valid JSON, with U+FFFD for
// what is not UTF-8, and quotes and backslashes escaped.
TEST(Batch, ReportHoldsAnyFileName) {
  TempFolder folder;
  // The byte ff can never occur in UTF-8, while c3 a9 is a valid two-byte character. One name thus
  // covers a byte to replace, a character to keep, and a quote and a backslash to escape.
  const std::string name = "q\"b\\s\xff\xc3\xa9.gliffy";
  WriteFile(folder / "in" / name, Fixture("rectangle.gliffy"));
  Finished run =
      RunWendlow(folder.path(), {"-q", "--no-table", "-o", "out", "--report", "r.json", "in"});
  EXPECT_EQ(run.status, 0) << run.err;
  Report report = ReadReport(ReadFile(folder / "r.json"));
  ASSERT_TRUE(report.valid) << ReadFile(folder / "r.json");
  ASSERT_EQ(report.files.size(), 1u);
  // The reader has undone the JSON escapes, so the quote and backslash are back as single
  // characters. The lone ff has become ef bf bd, the UTF-8 form of U+FFFD, and c3 a9 is unchanged.
  EXPECT_EQ(report.files[0].at("input"), "in/q\"b\\s\xef\xbf\xbd\xc3\xa9.gliffy");
  EXPECT_EQ(report.files[0].at("output"), "out/q\"b\\s\xef\xbf\xbd\xc3\xa9.drawio");
}

// A document drawn in pages converts its default page and says what it left
// out; with --all-pages it keeps every page and says nothing.
TEST(Batch, MultiPageDocumentWarnsUnlessAllPages) {
  auto dropped = ConvertFixture("two-pages.gliffy");
  ASSERT_TRUE(dropped.has_value());
  // Pins the wording itself; the checks below only compare the program's text with this value.
  ASSERT_EQ(dropped->warning, "only page 2 of 2 was converted");
  TempFolder folder;
  WriteTree(folder);
  Finished run =
      RunWendlow(folder.path(), {"--no-table", "-o", "out", "--report", "report.json", "in"});
  // The status comes from bad.gliffy, which is in the same tree, so it tells nothing about how a
  // warning alone would end.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("(1 with warnings)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\nwarning: in/sub/deeper/Two.GLIFFY: " + dropped->warning + "\n"),
            std::string::npos)
      << run.err;
  Report report = ReadReport(ReadFile(folder / "report.json"));
  const ReportRecord* two = RecordOf(report, "in/sub/deeper/Two.GLIFFY");
  ASSERT_NE(two, nullptr);
  // The record's status is "warning" in place of "converted", although the file was written.
  EXPECT_EQ(two->at("status"), "warning");
  EXPECT_EQ(two->at("warning"), dropped->warning);
  EXPECT_EQ(report.totals["withWarnings"], "1");

  auto every = ConvertFixture("two-pages.gliffy", true);
  ASSERT_TRUE(every.has_value());
  Finished all = RunWendlow(folder.path(),
                            {"--no-table", "--all-pages", "-o", "-", "in/sub/deeper/Two.GLIFFY"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
  // With "-o -" the document goes to standard output, and equality shows that nothing else is
  // mixed into it.
  EXPECT_EQ(all.out, every->xml);
  EXPECT_NE(all.out.find("<diagram name=\"First\""), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("<diagram name=\"Second\""), std::string::npos) << all.out;
}

TEST(Batch, InputsThatWouldWriteOneOutputAreRefusedBeforeWriting) {
  struct Case {
    std::vector<std::string> args;
    std::string clash;
  };
  // In turn: two files with one base name, two folders holding the same relative path, a file
  // named both by itself and through its folder, and, without -o, two inputs side by side whose
  // names differ only in the case of the extension.
  const Case cases[] = {
      {{"-o", "out", "a/x.gliffy", "b/x.gliffy"},
       "a/x.gliffy and b/x.gliffy would both write out/x.drawio"},
      {{"-o", "out", "a", "b"}, "a/x.gliffy and b/x.gliffy would both write out/x.drawio"},
      {{"-o", "out", "a", "a/x.gliffy"}, "a/x.gliffy and a/x.gliffy would both write out/x.drawio"},
      {{"a/y.gliffy", "a/y.GLIFFY"}, "a/y.gliffy and a/y.GLIFFY would both write a/y.drawio"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    WriteFile(folder / "a/x.gliffy", Fixture("rectangle.gliffy"));
    WriteFile(folder / "b/x.gliffy", Fixture("rectangle.gliffy"));
    WriteFile(folder / "a/y.gliffy", Fixture("rectangle.gliffy"));
    // Needs a file system that tells case apart; otherwise this would overwrite y.gliffy and the
    // count of four files below would not hold.
    WriteFile(folder / "a/y.GLIFFY", Fixture("rectangle.gliffy"));
    std::vector<std::string> args{"--no-table"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Finished run = RunWendlow(folder.path(), args);
    SCOPED_TRACE(c.clash);
    EXPECT_EQ(run.status, 2);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.err.rfind("wendlow: inputs collide; nothing was written:\n", 0), 0u) << run.err;
    // Folder "a" also holds the two y files, which clash as well, so the expected line is searched
    // for among possible others.
    EXPECT_NE(run.err.find("\n  " + c.clash + "\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder / "out"));
    // Still just the four inputs. This covers the case without -o, where an output would land
    // beside them and not in "out".
    EXPECT_EQ(ListFiles(folder.path()).size(), 4u);
  }
}

TEST(Batch, LinksAreFollowedOnlyWhenAskedAndLoopsAreNotEntered) {
  TempFolder folder;
  WriteFile(folder / "in/real.gliffy", Fixture("rectangle.gliffy"));
  WriteFile(folder / "target/linked.gliffy", Fixture("rectangle.gliffy"));
  // A relative target is resolved from the folder holding the link, so from "in" this reaches the
  // sibling "target". The "." below makes "loop" point back at "in" itself.
  fs::create_directory_symlink("../target", folder / "in/dirlink");
  fs::create_symlink("../target/linked.gliffy", folder / "in/filelink.gliffy");
  fs::create_directory_symlink(".", folder / "in/loop");

  Finished skipped = RunWendlow(folder.path(), {"--no-table", "-o", "out1", "in"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  // The three are dirlink, filelink.gliffy and loop; the second "in" is the input folder's name.
  EXPECT_NE(skipped.err.find("wendlow: skipped 3 symbolic link(s) in in (use --follow-links"),
            std::string::npos)
      << skipped.err;
  EXPECT_EQ(ListFiles(folder / "out1"), std::vector<std::string>{"real.drawio"});

  Finished followed =
      RunWendlow(folder.path(), {"--no-table", "--follow-links", "-o", "out2", "in"});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(followed.err.find("wendlow: skipping in/loop: symbolic link loop"), std::string::npos)
      << followed.err;
  // Outputs are named after the links, not their targets: target/linked.gliffy is written both as
  // dirlink/linked.drawio and as filelink.drawio.
  EXPECT_EQ(ListFiles(folder / "out2"),
            (std::vector<std::string>{"dirlink/linked.drawio", "filelink.drawio", "real.drawio"}));
}

// A system that gives no more threads (a process limit, a stack limit too
// large to map) leaves fewer workers, not a crash; with none at all the run
// converts on its main thread.
TEST(Batch, ConvertsWhenNoWorkerThreadCanBeMade) {
  TempFolder folder;
  for (int i = 0; i < 3; ++i)
    WriteFile(folder / ("in/d" + std::to_string(i) + ".gliffy"), Fixture("rectangle.gliffy"));
  // New threads take their stack size from this limit, and 4 TiB stacks cannot be mapped. The
  // child inherits the limit; this process restores its own.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_STACK, &previous), 0);
  // The cast comes before the shift because 4 << 40 does not fit in an int. Only the soft limit
  // changes; lowering the hard one could not be undone without privileges.
  rlimit huge{rlim_t{4} << 40, previous.rlim_max};
  // Fails when the hard limit is below 4 TiB; nothing has changed then, so the test can simply be
  // skipped.
  if (::setrlimit(RLIMIT_STACK, &huge) != 0) GTEST_SKIP() << "cannot raise the stack limit";
  // The constructor forks before it returns, so the child already has the limit when the parent
  // puts its own back. The exec that follows keeps it.
  Process wendlow({"-q", "--no-table", "-j", "2", "-o", "out", "--report", "r.json", "in"},
                  folder.path());
  ::setrlimit(RLIMIT_STACK, &previous);

  Finished run = wendlow.Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ListFiles(folder / "out"),
            (std::vector<std::string>{"d0.drawio", "d1.drawio", "d2.drawio"}));
  Report report = ReadReport(ReadFile(folder / "r.json"));
  ASSERT_TRUE(report.valid);
  EXPECT_EQ(report.totals["converted"], "3");
}

// A link planted inside the output folder does not lead the output out of it.
TEST(Batch, OutputStaysInsideTheOutputFolder) {
  TempFolder folder;
  WriteFile(folder / "in/sub/a.gliffy", Fixture("rectangle.gliffy"));
  WriteFile(folder / "in/b.gliffy", Fixture("rectangle.gliffy"));
  fs::create_directories(folder / "out");
  fs::create_directories(folder / "outside");
  // Leads from out/sub to the "outside" folder, exactly where the output for in/sub/a.gliffy would
  // go.
  fs::create_directory_symlink("../outside", folder / "out/sub");

  Finished run = RunWendlow(folder.path(), {"--no-table", "-o", "out", "in"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("failed: in/sub/a.gliffy: out/sub: not a folder"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(folder / "outside"));
  // The refusal concerns one file only: b.gliffy, bound for the top of "out", is still converted.
  EXPECT_TRUE(fs::exists(folder / "out/b.drawio"));
}

}  // namespace
}  // namespace wendlow::cli::testing
