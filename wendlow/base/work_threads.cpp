#include "wendlow/base/work_threads.h"

#include <pthread.h>

#include <cstddef>
#include <vector>

namespace wendlow {

namespace {

// Only the pages a run touches become resident.
constexpr size_t kStackSize = size_t{64} << 20;

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

void RunOnThreads(unsigned extra, const std::function<void()>& work) {
  std::vector<pthread_t> started;
  started.reserve(extra);
  pthread_attr_t attr;
  const bool sized = pthread_attr_init(&attr) == 0;
  if (sized) pthread_attr_setstacksize(&attr, kStackSize);
  void* shared = const_cast<void*>(static_cast<const void*>(&work));
  for (unsigned k = 0; sized && k < extra; ++k) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, &runWork, shared) != 0) break;
    started.push_back(thread);
  }
  if (sized) pthread_attr_destroy(&attr);
  work();
  for (pthread_t thread : started) pthread_join(thread, nullptr);
}

}  // namespace wendlow
