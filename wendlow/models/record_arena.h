#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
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
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecordArena* arena_;
    RecordArena* outer_;
  };

  // The most a record type may ask for: it holds numbers, pointers and
  // texts, nothing wider.
  static constexpr size_t kRecordAlignment = alignof(void*);

  // The allocation functions of a record type.
  static void* allocate(size_t size);
  static void release(void* p) noexcept;

  // Room for `size` bytes of a record's text, byte-aligned and never given
  // back on its own: in the arena of the open scope, which the records that
  // point to it keep, or, with no scope open (records built by hand), in an
  // arena of the thread that lasts as long as the thread.
  static char* allocateText(size_t size);

 private:
  class Lasting;

  RecordArena() = default;
  void* take(size_t size);
  char* takeBytes(size_t size);
  void drop() noexcept;

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t blockSize_ = 0;
  std::atomic<size_t> holders_{1};
};

}  // namespace wendlow

// Inside a record type: allocate it through RecordArena.
#define WENDLOW_RECORD_ALLOCATION                                                           \
  static void* operator new(size_t size) { return ::wendlow::RecordArena::allocate(size); } \
  static void operator delete(void* p) noexcept { ::wendlow::RecordArena::release(p); }
