#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "cmd/server/deep_thread.h"

namespace wendlow::server {

// A fixed set of deep-stacked threads for the conversions too large to run
// on an event loop without holding up its other connections.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on one of the threads, in arrival order.
  void post(std::function<void()> task);

 private:
  void work();
  void stopThreads();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<DeepThread> threads_;
};

}  // namespace wendlow::server
