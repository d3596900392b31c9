#include "cmd/server/worker_pool.h"

namespace wendlow::server {

WorkerPool::WorkerPool(unsigned threads, std::function<void()> onQuiet,
                       std::chrono::milliseconds quietAfter)
    : onQuiet_(std::move(onQuiet)), quietAfter_(quietAfter) {
  workers_.reserve(threads);
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) {
      Worker& worker = *workers_.emplace_back(std::make_unique<Worker>());
      {
        // Idle from the start, in order, whenever the thread gets to run.
        std::lock_guard lock(mutex_);
        worker.listed = true;
        idle_.push_back(&worker);
      }
      threads_.emplace_back("a conversion thread", [this, &worker] { work(worker); });
    }
  } catch (...) {
    stopThreads();
    throw;
  }
}

WorkerPool::~WorkerPool() { stopThreads(); }

void WorkerPool::stopThreads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Every thread runs what is left, then ends.
    idle_.clear();
    for (auto& worker : workers_) {
      worker->listed = false;
      worker->woken = true;
      worker->wake.notify_one();
    }
  }
  threads_.clear();  // joins each
}

void WorkerPool::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (idle_.empty()) return;  // every thread is busy: the first one done takes it
  Worker* worker = idle_.back();
  idle_.pop_back();
  worker->listed = false;
  worker->woken = true;
  worker->wake.notify_one();
}

void WorkerPool::work(Worker& self) {
  std::unique_lock lock(mutex_);
  bool ranTask = false;  // since the thread last went quiet
  for (;;) {
    // A thread on the idle list waits to be handed a task, so that the one
    // on top of the list takes the next.
    while (tasks_.empty() || self.listed) {
      if (stopping_ && tasks_.empty()) return;
      waitForTask(self, lock, ranTask);
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    ranTask = true;
    lock.lock();
  }
}

// Waits until the thread is woken: by a task, by another thread having
// taken that task first, or by the pool stopping.
void WorkerPool::waitForTask(Worker& self, std::unique_lock<std::mutex>& lock, bool& ranTask) {
  if (!self.listed) {
    self.listed = true;
    self.woken = false;
    idle_.push_back(&self);
  }
  auto woken = [&] { return self.woken; };
  if (!ranTask || !onQuiet_) {
    self.wake.wait(lock, woken);
    return;
  }
  if (self.wake.wait_for(lock, quietAfter_, woken)) return;
  // Quiet. The thread stays on the idle list meanwhile: a task that
  // arrives now finds it woken once it is done.
  ranTask = false;
  lock.unlock();
  onQuiet_();
  lock.lock();
  self.wake.wait(lock, woken);
}

}  // namespace wendlow::server
