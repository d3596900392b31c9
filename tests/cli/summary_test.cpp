// The closing summary and the report of a run in which a folder could not be
// read: the folder is counted apart from the files, and the counts add up.
#include <gtest/gtest.h>

#include "cmd/cli/report.h"
#include "report_reader.h"

namespace wendlow::cli::testing {
namespace {

TEST(Summary, AnUnreadableFolderIsCountedApartFromTheFiles) {
  const std::vector<Job> jobs = {{"in/a.gliffy", "out/a.drawio", {}},
                                 {"in/b.gliffy", "out/b.drawio", {}}};
  std::vector<Outcome> outcomes(2);
  outcomes[0].status = JobStatus::Converted;
  outcomes[1].status = JobStatus::Failed;
  outcomes[1].error = "the document is empty";
  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"in/locked", "Permission denied"}};
  RunRecord run{jobs, outcomes, unreadable, false, 0.5};

  EXPECT_EQ(FormatSummary(run),
            "wendlow: 1 of 2 files converted (0 with warnings), 1 failed, 1 folder could not be "
            "read, in 0.5 s\n"
            "failed: in/locked: cannot read folder: Permission denied\n"
            "failed: in/b.gliffy: the document is empty\n");

  // The report lists the folder as a record of its own, failed.
  Report report = ReadReport(FormatJsonReport(run));
  ASSERT_TRUE(report.valid);
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].at("input"), "in/locked");
  EXPECT_EQ(report.files[0].at("output"), "null");
  EXPECT_EQ(report.files[0].at("status"), "failed");
  EXPECT_EQ(report.totals["converted"], "1");
  EXPECT_EQ(report.totals["failed"], "2");
}

}  // namespace
}  // namespace wendlow::cli::testing
