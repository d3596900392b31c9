#include "wendlow/mxgraph/pieces_in_place.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "wendlow/base/work_threads.h"

namespace wendlow {

namespace {

using Text = std::unique_ptr<std::string>;

// Written pieces waiting for one before them, per thread, before a thread
// that would write more waits.
constexpr size_t kAsidePerThread = 2;

class PiecesPass {
 public:
  PiecesPass(size_t first, size_t count, std::span<char> room, unsigned threads,
             const WritePiece& write)
      : first_(first),
        count_(count),
        room_(room),
        threads_(std::max(threads, 1u)),
        write_(write),
        aside_(count - first),
        settled_(first),
        laid_{first, 0, 0} {
    // No more texts are ever made than there are pieces, so handing one
    // back takes no memory.
    spare_.reserve(count - first);
  }

  PiecesLaid run() {
    RunOnThreads(threads_ - 1, [&] { takePieces(); });
    return laid_;
  }

 private:
  // A piece written aside, waiting to be laid.
  struct Aside {
    Text text;
    bool failed = false;
  };
  // A settled piece for a thread to copy in, or to drop when it does not fit.
  struct Settled {
    Text text;
    size_t start;
    bool fits;
  };

  void takePieces() {
    // Room made before any piece is taken, so that settling, under the
    // mutex, cannot fail half-way and leave the others waiting.
    std::vector<Settled> settled;
    settled.reserve(count_ - first_);
    while (!stopped_.load(std::memory_order_relaxed)) {
      const size_t k = next_.fetch_add(1, std::memory_order_relaxed) + first_;
      if (k >= count_) return;
      Aside aside;
      try {
        aside.text = spareText();
        write_(k, *aside.text);
      } catch (...) {
        aside.failed = true;
        put(k, std::move(aside), settled);
        throw;
      }
      put(k, std::move(aside), settled);
      for (Settled& piece : settled) {
        if (piece.fits)
          std::memcpy(room_.data() + piece.start, piece.text->data(), piece.text->size());
        giveBack(std::move(piece.text));
      }
      settled.clear();
    }
  }

  Text spareText() {
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        Text text = std::move(spare_.back());
        spare_.pop_back();
        text->clear();
        return text;
      }
    }
    return std::make_unique<std::string>();
  }

  void giveBack(Text text) {
    if (!text) return;
    const std::lock_guard lock(mutex_);
    spare_.push_back(std::move(text));
  }

  // Puts piece k aside, settles the pieces that all before them are known
  // for and hands them to `settled`; then waits while too many are aside.
  void put(size_t k, Aside aside, std::vector<Settled>& settled) {
    std::unique_lock lock(mutex_);
    aside_[k - first_] = std::move(aside);
    ++waiting_;
    bool moved = false;
    while (settled_ < count_ && arrived(settled_)) {
      settle(settled_, settled);
      ++settled_;
      --waiting_;
      moved = true;
    }
    if (moved) settledMore_.notify_all();
    settledMore_.wait(lock, [&] {
      return waiting_ < kAsidePerThread * threads_ || stopped_.load(std::memory_order_relaxed);
    });
  }

  bool arrived(size_t k) const {
    const Aside& aside = aside_[k - first_];
    return aside.failed || aside.text != nullptr;
  }

  // Under the mutex, for the pieces in order.
  void settle(size_t k, std::vector<Settled>& settled) {
    Aside& aside = aside_[k - first_];
    const bool stopped = stopped_.load(std::memory_order_relaxed);
    if (!stopped && !aside.failed && aside.text->size() <= room_.size() - laid_.bytes) {
      const size_t start = laid_.bytes;
      laid_.bytes += aside.text->size();
      laid_.end = k + 1;
      settled.push_back({std::move(aside.text), start, true});
      return;
    }
    if (!stopped && !aside.failed) laid_.unfitBytes = aside.text->size();
    stopped_.store(true, std::memory_order_relaxed);
    settled.push_back({std::move(aside.text), 0, false});
  }

  const size_t first_;
  const size_t count_;
  const std::span<char> room_;
  const unsigned threads_;
  const WritePiece& write_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> stopped_{false};
  // Under the mutex: the pieces from `first` put aside, the first piece not
  // settled, how many wait aside, spare texts, and what is laid.
  std::mutex mutex_;
  std::condition_variable settledMore_;
  std::vector<Aside> aside_;
  size_t settled_;
  size_t waiting_ = 0;
  std::vector<Text> spare_;
  PiecesLaid laid_;
};

}  // namespace

PiecesLaid LayPieces(size_t first, size_t count, std::span<char> room, unsigned threads,
                     const WritePiece& write) {
  if (first >= count) return {first, 0, 0};
  return PiecesPass(first, count, room, threads, write).run();
}

}  // namespace wendlow
