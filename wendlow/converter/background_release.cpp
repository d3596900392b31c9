#include "wendlow/converter/background_release.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace wendlow {

namespace {

// Below this many cells freeing takes well under a millisecond: handing
// the converter over would cost about as much.
constexpr size_t kBackgroundCells = 16384;

class Releaser {
 public:
  Releaser() : thread_([this] { run(); }) {}
  ~Releaser() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // False when one is waiting already; the converter is then left with the caller.
  bool take(std::unique_ptr<GliffyDiagramConverter>& converter) {
    {
      const std::lock_guard lock(mutex_);
      if (pending_ || busy_) return false;
      pending_ = std::move(converter);
    }
    wake_.notify_one();
    return true;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_) return;  // stopping, nothing left
      std::unique_ptr<GliffyDiagramConverter> converter = std::move(pending_);
      busy_ = true;
      lock.unlock();
      converter.reset();
      lock.lock();
      busy_ = false;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<GliffyDiagramConverter> pending_;
  bool busy_ = false;  // freeing one: the next stays with its caller
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace

void ReleaseConverter(std::unique_ptr<GliffyDiagramConverter> converter) {
  if (!converter || converter->drawioDiagram().Model.Cells.size() < kBackgroundCells) return;
  // A thread the system refuses leaves every converter with its caller.
  static Releaser* const releaser = []() -> Releaser* {
    try {
      static Releaser instance;
      return &instance;
    } catch (const std::system_error&) {
      return nullptr;
    }
  }();
  if (releaser != nullptr) releaser->take(converter);
}

}  // namespace wendlow
