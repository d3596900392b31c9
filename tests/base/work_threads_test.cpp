// Work shared out over threads: every item done once whatever the number
// of threads or callers, exceptions carried back to the caller, and stacks
// deep enough on the threads, new or waiting.

#include "wendlow/base/work_threads.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace wendlow {
namespace {

TEST(RunOnThreads, EveryItemIsDoneOnce) {
  for (unsigned extra : {0u, 1u, 5u}) {
    SCOPED_TRACE(extra);
    std::vector<std::atomic<int>> done(1000);
    std::atomic<size_t> next{0};
    RunOnThreads(extra, [&] {
      for (size_t k = next++; k < done.size(); k = next++) ++done[k];
    });
    for (const auto& count : done) EXPECT_EQ(count.load(), 1);
  }
}

TEST(RunOnThreads, ThrowsTheFirstExceptionAfterAllReturn) {
  std::atomic<int> returned{0};
  EXPECT_THROW(RunOnThreads(3,
                            [&] {
                              ++returned;
                              throw std::runtime_error("refused");
                            }),
               std::runtime_error);
  EXPECT_EQ(returned.load(), 4);
}

// About 24 MiB of frames, three times the usual stack of a thread.
int deep(int levels) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(levels);
  return levels == 0 ? frame[0] : deep(levels - 1) + frame[0] % 2;
}

// The second round runs on the threads the first one left waiting.
TEST(RunOnThreads, StartedThreadsHaveDeepStacks) {
  const pthread_t caller = pthread_self();
  for (int round = 0; round < 2; ++round) {
    std::atomic<int> deepRuns{0};
    RunOnThreads(2, [&] {
      if (pthread_equal(pthread_self(), caller)) return;
      deep(6000);
      ++deepRuns;
    });
    EXPECT_EQ(deepRuns.load(), 2) << "round " << round;
  }
}

// Callers at once share the waiting threads without losing or doubling a
// run, and each returns only once its own runs have.
TEST(RunOnThreads, CallersAtOnceEachGetAllTheirRuns) {
  std::vector<std::thread> callers;
  std::atomic<int> short_{0};
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&] {
      for (int call = 0; call < 200; ++call) {
        std::atomic<int> runs{0};
        RunOnThreads(3, [&] { ++runs; });
        if (runs.load() != 4) ++short_;
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(short_.load(), 0);
}

TEST(ThreadsFor, OneThreadPerShareWithinTheCapAndTheProcessors) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  struct Case {
    size_t units, perThread;
    unsigned most, wanted;
  };
  const Case cases[] = {{0, 10, 8, 1},    {9, 10, 8, 1},   {30, 10, 8, 3},
                        {1000, 10, 8, 8}, {1000, 0, 4, 4}, {5, 1, 2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(ThreadsFor(c.units, c.perThread, c.most), std::min(c.wanted, cores))
        << c.units << " units, " << c.perThread << " per thread, at most " << c.most;
}

}  // namespace
}  // namespace wendlow
