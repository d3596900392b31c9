#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace wendlow::server {

// A fixed set of threads with deep stacks for the conversions: decoding and
// converting recurse once per nesting level of the document.
class WorkerPool {
 public:
  // 10,000 nesting levels fit in an 8 MiB stack, sanitizer builds included;
  // eight times that leaves room. Only the pages a conversion touches
  // become resident.
  static constexpr size_t stackSize = size_t{64} << 20;

  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on one of the threads, in arrival order.
  void post(std::function<void()> task);

 private:
  static void* run(void* pool);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<pthread_t> threads_;
};

}  // namespace wendlow::server
