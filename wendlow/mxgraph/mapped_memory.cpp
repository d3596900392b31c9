#include "wendlow/mxgraph/mapped_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace wendlow {

namespace {

using Clock = std::chrono::steady_clock;

// A piece given back is kept for a moment before it is unmapped: one large
// conversion after another then fills the same pages instead of faulting
// fresh ones in each time, while a process that goes quiet holds none of it
// for long.
constexpr auto kKeepFor = std::chrono::milliseconds(500);
// Beyond this many bytes kept, a piece given back is unmapped at once.
constexpr size_t kMostKept = size_t{512} << 20;

// Set once the kept pieces are gone (the program is ending): pieces given
// back later are unmapped at once.
std::atomic<bool> keptPiecesGone{false};

class KeptPieces {
 public:
  KeptPieces() : thread_([this] { run(); }) {}
  ~KeptPieces() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    keptPiecesGone = true;
    for (const Piece& piece : pieces_) ::munmap(piece.at, piece.bytes);
  }

  // A kept piece of exactly `bytes`, or null.
  void* take(size_t bytes) {
    const std::lock_guard lock(mutex_);
    for (size_t i = pieces_.size(); i-- > 0;) {
      if (pieces_[i].bytes != bytes) continue;
      void* at = pieces_[i].at;
      kept_ -= bytes;
      pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i));
      return at;
    }
    return nullptr;
  }

  // False when the piece is not kept (too much is kept already).
  bool keep(void* at, size_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      if (kept_ + bytes > kMostKept) return false;
      pieces_.push_back({at, bytes, Clock::now()});
      kept_ += bytes;
    }
    wake_.notify_one();
    return true;
  }

 private:
  struct Piece {
    void* at;
    size_t bytes;
    Clock::time_point since;
  };

  // Unmaps each piece once it has been kept for kKeepFor.
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (pieces_.empty()) {
        wake_.wait(lock);
        continue;
      }
      wake_.wait_until(lock, pieces_.front().since + kKeepFor);
      const Clock::time_point now = Clock::now();
      std::vector<Piece> old;
      std::erase_if(pieces_, [&](const Piece& piece) {
        if (now - piece.since < kKeepFor) return false;
        old.push_back(piece);
        kept_ -= piece.bytes;
        return true;
      });
      lock.unlock();
      for (const Piece& piece : old) ::munmap(piece.at, piece.bytes);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Piece> pieces_;  // oldest first
  size_t kept_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members it reads exist
};

// Null when the system refuses the thread: pieces are then unmapped at once.
KeptPieces* keptPieces() {
  static KeptPieces* const kept = []() -> KeptPieces* {
    try {
      static KeptPieces instance;
      return &instance;
    } catch (const std::system_error&) {
      return nullptr;
    }
  }();
  return keptPiecesGone ? nullptr : kept;
}

class MappedResource final : public std::pmr::memory_resource {
  void* do_allocate(size_t bytes, size_t /*alignment: pages are aligned enough*/) override {
    if (KeptPieces* kept = keptPieces()) {
      if (void* at = kept->take(bytes)) return at;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void do_deallocate(void* p, size_t bytes, size_t /*alignment*/) override {
    KeptPieces* kept = keptPieces();
    if (kept == nullptr || !kept->keep(p, bytes)) ::munmap(p, bytes);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

std::pmr::memory_resource* MappedMemory() {
  static MappedResource resource;
  return &resource;
}

}  // namespace wendlow
