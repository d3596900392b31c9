#include "wendlow/base/work_threads.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace wendlow {

namespace {

constexpr size_t kStackSize = size_t{64} << 20;

// The work of one call, and the first exception a run of it threw.
struct SharedWork {
  const std::function<void()>& work;
  std::mutex mutex;
  std::exception_ptr error;

  void run() noexcept {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
    }
  }
};

void* runShared(void* shared) {
  static_cast<SharedWork*>(shared)->run();
  return nullptr;
}

}  // namespace

void RunOnThreads(unsigned extra, const std::function<void()>& work) {
  SharedWork shared{work, {}, {}};
  std::vector<pthread_t> started;
  if (extra > 0) {
    started.reserve(extra);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
      pthread_attr_setstacksize(&attr, kStackSize);
      for (unsigned k = 0; k < extra; ++k) {
        pthread_t thread;
        if (pthread_create(&thread, &attr, &runShared, &shared) != 0) break;
        started.push_back(thread);
      }
      pthread_attr_destroy(&attr);
    }
  }
  shared.run();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  if (shared.error) std::rethrow_exception(shared.error);
}

unsigned ThreadsFor(size_t units, size_t perThread, unsigned most) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t wanted = std::max<size_t>(1, units / std::max<size_t>(perThread, 1));
  return static_cast<unsigned>(std::min<size_t>({wanted, most, cores}));
}

}  // namespace wendlow
