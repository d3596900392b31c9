// The order the jobs start in: folders taken in turn, each folder in order.
#include "cmd/cli/dispatch_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wendlow::cli::testing {
namespace {

// Checks the start order worked out for a list of jobs, without running any of them. The order
// comes back as positions in that list, and jobs are grouped by output folder together with the
// subfolder of the relative path.
Job jobIn(const std::string& folder, const std::string& relative) {
  return {"in", folder + "/" + relative, {folder, relative, true}};
}

TEST(DispatchOrder, TakesOneJobFromEachOutputFolderInTurn) {
  struct Case {
    const char* name;
    std::vector<Job> jobs;
    std::vector<size_t> order;
  };
  // In the third case x holds jobs 0, 1, 2, y holds 3, and z holds 4, 5. The first round takes 0,
  // 3, 4, the second 1, 5, and the last 2.
  const Case cases[] = {
      {"no jobs", {}, {}},
      {"one folder keeps its order",
       {jobIn("out", "a.drawio"), jobIn("out", "b.drawio"), jobIn("out", "c.drawio")},
       {0, 1, 2}},
      {"subfolders alternate, the longer one finishes last",
       {jobIn("out", "x/1.drawio"), jobIn("out", "x/2.drawio"), jobIn("out", "x/3.drawio"),
        jobIn("out", "y/1.drawio"), jobIn("out", "z/1.drawio"), jobIn("out", "z/2.drawio")},
       {0, 3, 4, 1, 5, 2}},
      {"the top of the output folder is a folder of its own",
       {jobIn("out", "top.drawio"), jobIn("out", "sub/a.drawio"), jobIn("out", "next.drawio")},
       {0, 1, 2}},
      {"same relative folder below different output folders",
       {jobIn("one", "d/a.drawio"), jobIn("one", "d/b.drawio"), jobIn("two", "d/a.drawio")},
       {0, 2, 1}},
      {"standard output", {{"-", "-", {}}}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(SpreadAcrossFolders(c.jobs), c.order) << c.name;
}

}  // namespace
}  // namespace wendlow::cli::testing
