#include "cmd/cli/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cmd/cli/signals.h"

namespace wendlow::cli {

size_t RunPool(size_t count, unsigned workers, const std::function<bool()>& stopping,
               const std::function<void(size_t index, unsigned worker)>& task,
               const std::function<void()>& tick) {
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = workers;
  auto work = [&](unsigned worker) {
    while (!stopping()) {
      size_t index = next.fetch_add(1);
      if (index >= count) break;
      task(index, worker);
    }
    std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  {
    // Workers start with the stop signals blocked, so that a signal is
    // handled by the waiting thread and never in the middle of a write.
    StopSignalsBlocked blocked;
    for (unsigned worker = 0; worker < workers; ++worker) {
      try {
        threads.emplace_back(work, worker);
      } catch (const std::system_error&) {
        break;  // the system gives no more threads: run on those there are
      }
    }
  }
  const auto started = static_cast<unsigned>(threads.size());
  if (started == 0) {
    running = 1;
    work(0);  // not even one: this thread does the work, without ticks meanwhile
  } else {
    std::lock_guard lock(mutex);
    running -= workers - started;
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(100));
      lock.unlock();
      tick();
      lock.lock();
    }
  }
  threads.clear();
  tick();
  return std::min(next.load(), count);
}

}  // namespace wendlow::cli
