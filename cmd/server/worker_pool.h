#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cmd/server/deep_thread.h"

namespace wendlow::server {

// A fixed set of deep-stacked threads for the conversions too large to run
// on an event loop without holding up its other connections.
//
// A task goes to the thread that became idle last, so that back-to-back
// conversions run on one thread and find its memory where the one before
// left it, instead of each warming a thread of its own.
class WorkerPool {
 public:
  // `onQuiet` runs on a thread once it has been idle for `quietAfter` since
  // its last task, so that it can give back what it kept for the next one.
  explicit WorkerPool(unsigned threads, std::function<void()> onQuiet = {},
                      std::chrono::milliseconds quietAfter = std::chrono::seconds(1));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on one of the threads, in arrival order.
  void post(std::function<void()> task);

 private:
  struct Worker {
    std::condition_variable wake;
    bool woken = false;   // handed a task, or the pool stops
    bool listed = false;  // on the idle list
  };

  void work(Worker& self);
  void waitForTask(Worker& self, std::unique_lock<std::mutex>& lock, bool& ranTask);
  void stopThreads();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  // Idle threads, the most recently idle last.
  std::vector<Worker*> idle_;
  bool stopping_ = false;
  const std::function<void()> onQuiet_;
  const std::chrono::milliseconds quietAfter_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<DeepThread> threads_;
};

}  // namespace wendlow::server
