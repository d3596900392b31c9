#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace wendlow {

// Memory for the records of one decoded document, taken in large blocks and
// given back in one step once the scope that decodes and every Hold on it
// are gone, wherever and whenever that is; the records themselves are never
// freed one by one, nor visited to be freed. A decoded document keeps a Hold
// for as long as its records are in use. Records allocated while no scope
// is open come from the heap as usual and are deleted by their owner. A
// record type opts in with WENDLOW_RECORD_ALLOCATION.
class RecordArena {
 public:
  class Hold;

  // While it lives, records allocated on this thread come from one new arena.
  class Scope {
   public:
    Scope();
    // A scope of a thread that decodes part of the document whose records
    // `joined` holds (empty for none): the arena of `joined` keeps this
    // scope's arena, so that the two are given back together, when the
    // last hold on the document's arena goes.
    explicit Scope(const Hold& joined);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecordArena* arena_;
    RecordArena* outer_;
  };

  // Keeps the memory of an arena, and so its records, alive; empty when made
  // while no scope is open.
  class Hold {
   public:
    Hold() = default;
    ~Hold() { reset(); }
    Hold(const Hold& other);
    Hold(Hold&& other) noexcept : arena_(other.arena_) { other.arena_ = nullptr; }
    Hold& operator=(Hold other) noexcept {
      std::swap(arena_, other.arena_);
      return *this;
    }
    void reset() noexcept;
    explicit operator bool() const { return arena_ != nullptr; }
    // The bytes of the blocks the arena, and the arenas that joined it,
    // have taken so far.
    size_t bytes() const;

   private:
    friend class RecordArena;
    RecordArena* arena_ = nullptr;
  };

  // A hold on the arena of the scope open on this thread.
  static Hold HoldCurrent();

  // The most a record type may ask for: it holds numbers, pointers and
  // texts, nothing wider.
  static constexpr size_t kRecordAlignment = alignof(void*);

  // The allocation functions of a record type.
  static void* allocate(size_t size);
  static void release(void* p) noexcept;
  // Whether a record came from an arena (rather than the heap); its arena
  // must still be alive.
  static bool fromArena(const void* record) noexcept;

  // Room for `size` bytes of a record's text, byte-aligned and never given
  // back on its own: in the arena of the open scope, or, with no scope open
  // (records built by hand), in an arena of the thread that lasts as long
  // as the thread.
  static char* allocateText(size_t size);
  // The same for the entries of a record's list, aligned as records are.
  static void* allocateSpace(size_t size);

 private:
  class Lasting;

  RecordArena() = default;
  ~RecordArena();
  static RecordArena& forTexts();
  void* take(size_t size);
  char* takeBytes(size_t size);
  void drop() noexcept;
  void adopt(RecordArena* other);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t blockSize_ = 0;
  size_t reserved_ = 0;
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
