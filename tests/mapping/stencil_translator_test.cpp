/*
 * Runs the translator against small table files written into a temporary directory and compares
 * its answers. A lookup tries the uid first and the tid only when the uid has no entry; entries
 * come from the file laid over a set of built-in ones. The file is read at the first lookup, not
 * at construction, and its outcome is kept for the life of the translator. Tests that change a
 * file therefore need a new translator to see the change, and the order of writing and looking up
 * matters throughout.
 */
#include "wendlow/mapping/stencil_translator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace wendlow {
namespace {

namespace fs = std::filesystem;

// Two keys that share one built-in value. Having both lets a test replace the entry of one from
// the file and still see the built-in answer through the other.
constexpr const char* kGshape = "gshape.aws_v3.database.Amazon_RDS_PostgreSQL_instance_light_bg";
constexpr const char* kGstencil =
    "gstencil.aws_v3.database.Amazon_RDS_PostgreSQL_instance_light_bg";
constexpr const char* kBuiltInValue = "mxgraph.aws4.rds_postgresql_instance;fillColor=#3334B9";

// A fresh directory per test, removed afterwards.
class StencilTranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
    // finished name is then read back from that same string.
    std::string pattern = (fs::temp_directory_path() / "wendlow-stencil-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates missing parent directories, so a name may contain slashes. Binary mode keeps "\r\n"
  // and other bytes as given. The stream is a temporary that closes at the end of its statement,
  // so the content is in the file before the path is returned.
  std::string write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path.string();
  }

  fs::path dir_;
};

struct Lookup {
  const char* uid;
  const char* tid;
  const char* answer;
};

void expectLookups(StencilTranslator& translator, std::initializer_list<Lookup> lookups) {
  for (const Lookup& l : lookups) {
    EXPECT_EQ(translator.Translate(l.uid, l.tid), l.answer)
        << '"' << l.uid << "\" \"" << l.tid << '"';
  }
}

TEST_F(StencilTranslatorTest, LineSyntaxAndLookupOrder) {
  // A line is split at its first "=", so "a=b=c" maps a to "b=c", and both halves are then
  // trimmed, of Unicode spaces too. A later duplicate replaces an earlier line, and the line for
  // kGstencil replaces the built-in entry in the same way.
  const std::string path = write("table.properties",
                                 "# a comment\n"
                                 "   # an indented comment = still a comment\n"
                                 "\n"
                                 "  plain = mxgraph.basic.rect  \n"
                                 "a=b=c\n"
                                 "shape#1=value # not a comment\n"
                                 "no separator here\n"
                                 "empty.value=\n"
                                 "=empty key\n"
                                 "Case=upper\n"
                                 "dup=first\n"
                                 "dup=second\n"
                                 "crlf=dos\r\n"
                                 "\xC2\xA0wide\xE3\x80\x80=\xE2\x80\x80spaced\xC2\x85\n"
                                 "tid.only=from tid\n" +
                                     std::string(kGstencil) +
                                     "=file.value\n"
                                     "last=no line feed");
  StencilTranslator translator(path);
  expectLookups(translator, {
                                {"plain", "", "mxgraph.basic.rect"},
                                {"a", "", "b=c"},
                                {"shape#1", "", "value # not a comment"},
                                {"# a comment", "", ""},
                                {"no separator here", "", ""},
                                {"empty.value", "tid.only", ""},  // tid not consulted
                                {"", "", "empty key"},
                                {"case", "", ""},
                                {"Case", "", "upper"},
                                {"dup", "", "second"},
                                {"crlf", "", "dos"},
                                {"wide", "", "spaced"},
                                {"missing", "", ""},
                                {"missing", "tid.only", "from tid"},
                                {"missing", "also missing", ""},
                                {"plain", "tid.only", "mxgraph.basic.rect"},
                                {kGshape, "", kBuiltInValue},
                                {kGstencil, "", "file.value"},
                                {"last", "", "no line feed"},
                            });
}

TEST_F(StencilTranslatorTest, NoTableWithoutFile) {
  // When the file cannot be opened there are no entries at all: even the built-in keys give an
  // empty answer.
  StencilTranslator translator((dir_ / "absent.properties").string());
  expectLookups(translator, {{kGshape, "", ""}, {"x", kGstencil, ""}, {"", "", ""}});

  // No second attempt within the same translator.
  write("absent.properties", "x=y\n");
  // The failed first attempt is remembered, so the file that now exists is not picked up.
  expectLookups(translator, {{"x", "", ""}});
}

TEST_F(StencilTranslatorTest, BuiltInsOnlyForEmptyOrUnreadableFile) {
  // Unlike an absent file, one that opens but yields no lines leaves the built-in entries in
  // force, reachable by uid and by tid.
  StencilTranslator empty(write("empty.properties", ""));
  fs::create_directories(dir_ / "a-directory");
  StencilTranslator directory((dir_ / "a-directory").string());  // opens, then fails to read
  for (StencilTranslator* translator : {&empty, &directory}) {
    expectLookups(
        *translator,
        {{kGshape, "", kBuiltInValue}, {"unknown", kGstencil, kBuiltInValue}, {"unknown", "", ""}});
  }
}

TEST_F(StencilTranslatorTest, OverlongLineEndsReading) {
  struct Case {
    const char* name;
    std::string longLine;
    bool longLineLoaded;
  };
  // A line may have 65535 bytes, counting a carriage return but not the line feed. The key and "="
  // take 5, so the longest value has 65530 bytes; with a carriage return inside the limit, 65529
  // remain after trimming. One byte more and the line is dropped together with what follows it.
  const std::string k = "long=";
  const Case cases[] = {
      {"65535 bytes", k + std::string(65535 - k.size(), 'v'), true},
      {"65534 bytes and CR", k + std::string(65534 - k.size(), 'v') + "\r", true},
      {"65535 bytes and CR", k + std::string(65535 - k.size(), 'v') + "\r", false},
      {"65536 bytes", k + std::string(65536 - k.size(), 'v'), false},
      {"70000 bytes", k + std::string(70000 - k.size(), 'v'), false},
  };
  for (const Case& c : cases) {
    for (bool last : {false, true}) {
      const std::string content =
          "before=1\n" + c.longLine + (last ? std::string() : "\nafter=2\n");
      // The same file name is rewritten in each round, which works because each round also makes a
      // new translator.
      StencilTranslator translator(write("long.properties", content));
      const std::string value(translator.Translate("long", ""));
      EXPECT_EQ(value.size(),
                c.longLineLoaded ? c.longLine.size() - k.size() - (c.longLine.back() == '\r') : 0)
          << c.name << (last ? " as last line" : "");
      EXPECT_EQ(translator.Translate("before", ""), "1") << c.name;
      // The line after the long one is found only if the long one was accepted. Earlier lines and
      // the built-in entries survive in either case.
      EXPECT_EQ(translator.Translate("after", ""), !last && c.longLineLoaded ? "2" : "") << c.name;
      EXPECT_EQ(translator.Translate(kGshape, ""), kBuiltInValue) << c.name;
    }
  }
}

TEST_F(StencilTranslatorTest, DefaultPathIsRelativeToWorkingDirectory) {
  const fs::path saved = fs::current_path();
  // The default path is resolved when the file is read, so both lookups must run while the working
  // directory is the test's own. It is restored before TearDown removes that directory.
  fs::current_path(dir_);
  StencilTranslator before;
  const std::string answerWithout(before.Translate(kGshape, ""));
  write("java/gliffy/importer/gliffyTranslation.properties", "k=v\n");
  StencilTranslator after;
  const std::string answerWith(after.Translate("k", ""));
  fs::current_path(saved);

  EXPECT_EQ(answerWithout, "");
  EXPECT_EQ(answerWith, "v");
}

// Two conversions side by side: each translator reads its own file once, on
// its first lookup, and a later change to the file reaches only new translators.
TEST_F(StencilTranslatorTest, ConcurrentTranslatorsEachReadOnce) {
  const std::string paths[2] = {write("one.properties", "shape=one\nonly.one=1\n"),
                                write("two.properties", "shape=two\nonly.two=2\n")};
  constexpr int kThreadsPerTranslator = 3;
  constexpr int kLookups = 2000;
  StencilTranslator translators[2] = {StencilTranslator(paths[0]), StencilTranslator(paths[1])};

  // The start latch releases the six workers together, so that their first lookups, which load the
  // files, compete. The loaded latch has one count more, for the main thread.
  std::latch start(2 * kThreadsPerTranslator);
  std::latch loaded(2 * kThreadsPerTranslator + 1);
  std::latch rewritten(1);
  // Sized in advance, with one slot per thread, so the workers need no lock; the slots are read
  // after the joins.
  std::vector<std::string> failures(2 * kThreadsPerTranslator);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreadsPerTranslator; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0, 2 and 4 share the first translator, threads 1, 3 and 5 the second.
      const int which = t % 2;
      StencilTranslator& translator = translators[which];
      const std::string own = which == 0 ? "one" : "two";
      const std::string onlyKey = which == 0 ? "only.one" : "only.two";
      const std::string otherKey = which == 0 ? "only.two" : "only.one";
      auto check = [&] {
        if (translator.Translate("shape", "") != own) failures[t] += "shape;";
        if (translator.Translate("missing", onlyKey).empty()) failures[t] += "own key;";
        if (!translator.Translate(otherKey, "").empty()) failures[t] += "other key;";
      };
      start.arrive_and_wait();
      for (int i = 0; i < kLookups; ++i) check();
      loaded.count_down();
      rewritten.wait();
      for (int i = 0; i < kLookups; ++i) check();
    });
  }
  // The main thread supplies the seventh count and so rewrites the files after all workers have
  // finished their first 2000 rounds. Their second rounds start after the rewriting and must still
  // see the old content.
  loaded.arrive_and_wait();
  write("one.properties", "shape=changed\n");
  write("two.properties", "shape=changed\n");
  rewritten.count_down();
  for (std::thread& thread : threads) thread.join();

  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  StencilTranslator fresh(paths[0]);
  EXPECT_EQ(fresh.Translate("shape", ""), "changed");
}

}  // namespace
}  // namespace wendlow
