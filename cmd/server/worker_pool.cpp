#include "cmd/server/worker_pool.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace wendlow::server {

WorkerPool::WorkerPool(unsigned threads) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackSize);
  for (unsigned i = 0; i < threads; ++i) {
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &WorkerPool::run, this);
    if (rc != 0) {
      pthread_attr_destroy(&attr);
      this->~WorkerPool();
      throw std::runtime_error(std::string("cannot start a conversion thread: ") +
                               std::strerror(rc));
    }
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attr);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void* WorkerPool::run(void* pool) {
  static_cast<WorkerPool*>(pool)->work();
  return nullptr;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to run
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace wendlow::server
