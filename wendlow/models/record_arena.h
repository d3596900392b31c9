#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace wendlow {

// Memory for the records of one decoded document, taken in large blocks and
// given back in one step once the last of its records is gone, wherever and
// whenever that is: each record counts as a holder, as does the scope that
// decodes. Records allocated while no scope is open come from the heap as
// usual. A record type opts in with WENDLOW_RECORD_ALLOCATION.
class RecordArena {
 public:
  // While it lives, records allocated on this thread come from one new arena.
  class Scope {
   public:
    Scope();
    // A scope of a thread that decodes part of the document whose records
    // go to `joined` (an arena open on another thread, or null for none):
    // `joined` keeps this scope's arena, so that the two are given back
    // together, at the earliest when `joined` is.
    explicit Scope(RecordArena* joined);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecordArena* arena_;
    RecordArena* outer_;
  };

  // The arena of the scope open on this thread, for scopes of other
  // threads to join; null when none is open.
  static RecordArena* open();

  // The allocation functions of a record type.
  static void* allocate(size_t size);
  static void release(void* p) noexcept;

 private:
  RecordArena() = default;
  ~RecordArena();
  void* take(size_t size);
  void drop() noexcept;
  void adopt(RecordArena* other);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t blockSize_ = 0;
  std::atomic<size_t> holders_{1};
  // Arenas of other threads' scopes that joined this one.
  std::mutex adoptedMutex_;
  std::vector<RecordArena*> adopted_;
};

}  // namespace wendlow

// Inside a record type: allocate it through RecordArena.
#define WENDLOW_RECORD_ALLOCATION                                                           \
  static void* operator new(size_t size) { return ::wendlow::RecordArena::allocate(size); } \
  static void operator delete(void* p) noexcept { ::wendlow::RecordArena::release(p); }
