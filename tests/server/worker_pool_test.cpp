#include "cmd/server/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace wendlow::server {
namespace {

using namespace std::chrono_literals;

// Runs `task` on the pool and waits for it.
template <typename Task>
void runAndWait(WorkerPool& pool, Task task) {
  std::promise<void> done;
  pool.post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

TEST(WorkerPool, BackToBackTasksRunOnOneThread) {
  WorkerPool pool(4);
  std::set<std::thread::id> threads;
  for (int i = 0; i < 10; ++i) {
    runAndWait(pool, [&] { threads.insert(std::this_thread::get_id()); });
    // Time for the thread to go back to waiting.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(threads.size(), 1u);
}

TEST(WorkerPool, RunsEveryTaskPostedFromManyThreads) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3);
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
      posters.emplace_back([&] {
        for (int i = 0; i < 500; ++i) pool.post([&] { ran.fetch_add(1); });
      });
    for (auto& poster : posters) poster.join();
  }  // stopping runs what is still queued
  EXPECT_EQ(ran.load(), 2000);
}

TEST(WorkerPool, AThreadThatRanATaskGoesQuietOnceAfterTheQuietTime) {
  std::mutex mutex;
  std::map<std::thread::id, int> quiet;
  std::set<std::thread::id> ranTasks;
  {
    WorkerPool pool(
        3,
        [&] {
          std::lock_guard lock(mutex);
          ++quiet[std::this_thread::get_id()];
        },
        200ms);
    runAndWait(pool, [&] { ranTasks.insert(std::this_thread::get_id()); });
    std::this_thread::sleep_for(20ms);
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(quiet.empty()) << "quiet before the quiet time";
    }
    std::this_thread::sleep_for(600ms);
    {
      std::lock_guard lock(mutex);
      // Only the thread that worked, and once: idle threads stay idle.
      ASSERT_EQ(quiet.size(), 1u);
      EXPECT_EQ(quiet.begin()->first, *ranTasks.begin());
      EXPECT_EQ(quiet.begin()->second, 1);
    }
    // A thread gone quiet still takes the next task, and goes quiet again after it.
    runAndWait(pool, [&] { ranTasks.insert(std::this_thread::get_id()); });
    std::this_thread::sleep_for(600ms);
  }
  EXPECT_EQ(ranTasks.size(), 1u);
  EXPECT_EQ(quiet.begin()->second, 2);
}

}  // namespace
}  // namespace wendlow::server
