// An interrupted batch: it stops starting files, keeps every output whole,
// leaves no temporary file, reports what it did and exits 130.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli_test_support.h"
#include "report_reader.h"
#include "wendlow/wendlow.h"

namespace wendlow::cli::testing {
namespace {

// A document of `count` rectangles, slow enough to convert that a batch of
// them is still running when the signal comes.
std::string ManyRectangles(int count) {
  std::string json =
      R"({"contentType":"application/gliffy+json","version":"1.3","stage":{"objects":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) json += ',';
    json +=
        R"({"x":)" + std::to_string(i % 100 * 50) + R"(,"y":)" + std::to_string(i / 100 * 50) +
        R"(,"rotation":0,"id":"s)" + std::to_string(i) +
        R"(","uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","width":40,"height":40,)"
        R"("order":)" +
        std::to_string(i) +
        R"(,"graphic":{"type":"Shape","Shape":{"tid":"com.gliffy.stencil.rectangle.basic_v1",)"
        R"("strokeWidth":1,"strokeColor":"#000000","fillColor":"#FFFFFF","opacity":1}},"children":[]})";
  }
  return json + R"(],"layers":[]}})";
}

size_t CountOutputs(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return 0;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder, error))
    count += entry.path().extension() == ".drawio";
  return count;
}

// Waits, at most a minute, until the first output of a run is in `folder`.
void WaitForFirstOutput(const fs::path& folder) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (CountOutputs(folder) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(Interrupt, StopsCleanlyOnceOrAtOnceWhenInterruptedTwice) {
  const std::string document = ManyRectangles(3000);
  auto expected = Convert(document, ConvertOptions{NoTranslationTable(), false});
  ASSERT_TRUE(expected.has_value());
  constexpr size_t kFiles = 400;
  for (int signals : {1, 2}) {
    SCOPED_TRACE(std::to_string(signals) + " interrupt(s)");
    TempFolder folder;
    for (size_t i = 0; i < kFiles; ++i)
      WriteFile(folder / ("in/d" + std::to_string(i) + ".gliffy"), document);

    Process wendlow({"--no-table", "-j", "2", "-o", "out", "--report", "report.json", "in"},
                    folder.path());
    // Wait for the first finished output, then interrupt.
    WaitForFirstOutput(folder / "out");
    ASSERT_GT(CountOutputs(folder / "out"), 0u);
    for (int i = 0; i < signals; ++i) {
      ::kill(wendlow.pid(), SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Finished run = wendlow.Finish();
    EXPECT_EQ(run.status, 130) << run.err;

    // No temporary file, no partial output: each written file is whole.
    std::vector<std::string> written = ListFiles(folder / "out");
    EXPECT_LT(written.size(), kFiles);
    for (const std::string& name : written) {
      EXPECT_EQ(fs::path(name).extension(), ".drawio") << name;
      EXPECT_EQ(ReadFile(folder / "out" / name), expected->xml) << name;
    }
    if (signals == 1) {
      EXPECT_NE(run.err.find("wendlow: stopping: finishing the files in flight"), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("files were not started\n"), std::string::npos) << run.err;
      Report report = ReadReport(ReadFile(folder / "report.json"));
      ASSERT_TRUE(report.valid);
      EXPECT_EQ(report.files.size(), kFiles);
      EXPECT_EQ(report.totals["interrupted"], "true");
      EXPECT_EQ(report.totals["converted"], std::to_string(written.size()));
      EXPECT_EQ(std::stoul(report.totals["notStarted"]), kFiles - written.size());
    }
  }
}

// A run started with hangups ignored, as nohup starts it, goes on through
// one to the last file.
TEST(Interrupt, AHangupIgnoredAtStartStaysIgnored) {
  const std::string document = ManyRectangles(1000);
  constexpr size_t kFiles = 60;
  TempFolder folder;
  for (size_t i = 0; i < kFiles; ++i)
    WriteFile(folder / ("in/d" + std::to_string(i) + ".gliffy"), document);

  // The child inherits the ignored signal; this process restores its own.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &previous);
  Process wendlow({"--no-table", "-j", "1", "-o", "out", "in"}, folder.path());
  ::sigaction(SIGHUP, &previous, nullptr);

  WaitForFirstOutput(folder / "out");
  ASSERT_LT(CountOutputs(folder / "out"), kFiles) << "the run ended before the hangup";
  ::kill(wendlow.pid(), SIGHUP);
  Finished run = wendlow.Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CountOutputs(folder / "out"), kFiles);
  EXPECT_EQ(run.err.find("stopping"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace wendlow::cli::testing
