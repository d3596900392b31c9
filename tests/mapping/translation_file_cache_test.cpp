#include "wendlow/mapping/translation_file_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wendlow {
namespace {

namespace fs = std::filesystem;

class TranslationFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wendlow-table-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = (fs::path(pattern) / "table.properties").string();
  }
  void TearDown() override { fs::remove_all(fs::path(path_).parent_path()); }

  void write(const std::string& content) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
  }
  // Dates the file's modification `secondsAgo` back, out of the settling time.
  void age(int secondsAgo) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }
  std::string lookup(const char* uid) {
    auto table = CurrentTranslationFile(path_);
    return table ? std::string(table->Lookup(uid, "")) : "(no file)";
  }

  std::string path_;
};

TEST_F(TranslationFileCacheTest, EveryEditIsSeenAtTheNextRead) {
  EXPECT_EQ(lookup("a"), "(no file)");
  write("a=1\n");
  EXPECT_EQ(lookup("a"), "1");
  // Same size, at once: the times may not have moved, the content did.
  write("a=2\n");
  EXPECT_EQ(lookup("a"), "2");
  // Same size, dated back: another modification time.
  write("a=3\n");
  age(3600);
  EXPECT_EQ(lookup("a"), "3");
  write("a=4\n");
  age(7200);
  EXPECT_EQ(lookup("a"), "4");
  fs::remove(path_);
  EXPECT_EQ(lookup("a"), "(no file)");
}

TEST_F(TranslationFileCacheTest, AnUnchangedFileIsReadOnceAndShared) {
  write("a=1\n");
  // Without a settling time an unchanged file is shared at once.
  auto first = CurrentTranslationFile(path_, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CurrentTranslationFile(path_, 0), first);
  // Within the settling time it is read again each time.
  EXPECT_NE(CurrentTranslationFile(path_), CurrentTranslationFile(path_));
  // A change of size, time or file is a new read, shared in turn.
  write("a=22\n");
  auto changed = CurrentTranslationFile(path_, 0);
  ASSERT_NE(changed, first);
  EXPECT_EQ(changed->Lookup("a", ""), "22");
  EXPECT_EQ(CurrentTranslationFile(path_, 0), changed);
  write("a=33\n");  // same size, another modification time
  age(100);
  EXPECT_EQ(CurrentTranslationFile(path_, 0)->Lookup("a", ""), "33");
}

}  // namespace
}  // namespace wendlow
