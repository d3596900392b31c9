#include "cmd/server/limits.h"

#include <gtest/gtest.h>

namespace wendlow::server {
namespace {

// Small conversions stay on the event loops unless the pool was given more
// threads than the loops: then the deployment meant it for all of them.
TEST(ResolvedLimits, ConversionsGoToThePoolWhenItHasMoreThreadsThanTheLoops) {
  const uint64_t defaultLimit = Limits{}.loopBodyLimit;
  ASSERT_GT(defaultLimit, 0u);
  struct Case {
    unsigned io, workers;
    uint64_t expected;
  };
  const Case cases[] = {
      {0, 0, defaultLimit},  // one of each per hardware thread
      {1, 1, defaultLimit}, {4, 2, defaultLimit}, {1, 2, 0}, {2, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.io) + " loops, " + std::to_string(c.workers) + " workers");
    Limits limits;
    limits.ioThreads = c.io;
    limits.workerThreads = c.workers;
    EXPECT_EQ(resolvedLimits(limits).loopBodyLimit, c.expected);
  }
}

}  // namespace
}  // namespace wendlow::server
