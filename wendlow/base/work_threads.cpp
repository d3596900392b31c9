#include "wendlow/base/work_threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace wendlow {

namespace {

constexpr size_t kStackSize = size_t{64} << 20;

// How long a thread waits for more work before it ends: long enough to
// serve the next stage of the same conversion or the next request, short
// enough that an idle process gives back the stacks its threads touched.
constexpr auto kIdleTime = std::chrono::milliseconds(500);

// The work of one call, the runs on other threads still going, and the
// first exception a run threw.
struct SharedWork {
  const std::function<void()>& work;
  std::mutex mutex;
  std::condition_variable allReturned;
  std::exception_ptr error;
  unsigned running = 0;

  void run() noexcept {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
    }
  }

  // One run on another thread has returned. The caller may end `this` as
  // soon as the lock is let go.
  void finished() noexcept {
    const std::lock_guard lock(mutex);
    if (--running == 0) allReturned.notify_all();
  }

  void awaitOthers() noexcept {
    std::unique_lock lock(mutex);
    allReturned.wait(lock, [&] { return running == 0; });
  }
};

// Threads with deep stacks that stay a moment after their work, so that
// the stages of a conversion do not each start and end threads of their
// own (about 60 µs a thread here, most of it mapping and unmapping the
// stack).
class ThreadPool {
 public:
  // Hands `shared` to up to `count` threads, idle ones first; returns how
  // many took it.
  unsigned lend(unsigned count, SharedWork& shared) {
    unsigned lent = 0;
    const std::lock_guard lock(mutex_);
    while (lent < count && !idle_.empty()) {
      Idle* waiting = idle_.back();
      idle_.pop_back();
      waiting->work = &shared;
      waiting->wake.notify_one();
      ++lent;
    }
    while (lent < count && !stopping_ && start(shared)) ++lent;
    return lent;
  }

  ~ThreadPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (Idle* waiting : idle_) waiting->wake.notify_one();
    ended_.wait(lock, [&] { return live_ == 0; });
  }

 private:
  // A thread waiting for work, on its own stack.
  struct Idle {
    SharedWork* work = nullptr;
    std::condition_variable wake;
  };

  struct Start {
    ThreadPool* pool;
    SharedWork* first;
  };

  // Starts a thread for `shared`; false when the system refuses one.
  // Called with the lock held.
  bool start(SharedWork& shared) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* begin = new Start{this, &shared};
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, &ThreadPool::threadMain, begin) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      ++live_;
    } else {
      delete begin;
    }
    return started;
  }

  static void* threadMain(void* argument) {
    const Start begin = *static_cast<Start*>(argument);
    delete static_cast<Start*>(argument);
    begin.pool->serve(begin.first);
    return nullptr;
  }

  void serve(SharedWork* work) {
    Idle self;
    while (work) {
      work->run();
      work->finished();
      work = awaitWork(self);
    }
    std::lock_guard lock(mutex_);
    if (--live_ == 0) ended_.notify_all();
  }

  // The next work handed to this thread, or null when none came in time
  // or the pool is stopping.
  SharedWork* awaitWork(Idle& self) {
    std::unique_lock lock(mutex_);
    if (stopping_) return nullptr;
    self.work = nullptr;
    idle_.push_back(&self);
    self.wake.wait_for(lock, kIdleTime, [&] { return self.work || stopping_; });
    if (self.work) return self.work;
    // Not handed any work: still listed as idle.
    idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<Idle*> idle_;  // the last to wait is the first handed work
  std::condition_variable ended_;
  unsigned live_ = 0;
  bool stopping_ = false;
};

ThreadPool& pool() {
  static ThreadPool threads;
  return threads;
}

}  // namespace

void RunOnThreads(unsigned extra, const std::function<void()>& work) {
  SharedWork shared{work, {}, {}, {}, 0};
  if (extra > 0) {
    {
      const std::lock_guard lock(shared.mutex);
      shared.running = extra;
    }
    const unsigned lent = pool().lend(extra, shared);
    // Runs the pool could not start are not waited for.
    const std::lock_guard lock(shared.mutex);
    shared.running -= extra - lent;
  }
  shared.run();
  shared.awaitOthers();
  if (shared.error) std::rethrow_exception(shared.error);
}

unsigned ThreadsFor(size_t units, size_t perThread, unsigned most) {
  // Asked once: the count is read from the system each time, microseconds
  // that a small conversion would pay on every call.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t wanted = std::max<size_t>(1, units / std::max<size_t>(perThread, 1));
  return static_cast<unsigned>(std::min<size_t>({wanted, most, cores}));
}

}  // namespace wendlow
