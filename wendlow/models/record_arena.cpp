#include "wendlow/models/record_arena.h"

#include <algorithm>
#include <new>

namespace wendlow {

namespace {

// Each record is preceded by the arena it came from (null for the heap), in
// a header that keeps the record at the heap's own alignment.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(void*));

constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{1} << 20;

constexpr size_t roundUp(size_t n) { return (n + kHeader - 1) / kHeader * kHeader; }

thread_local RecordArena* current = nullptr;

}  // namespace

RecordArena::Scope::Scope() : arena_(new RecordArena), outer_(current) { current = arena_; }

RecordArena::Scope::Scope(RecordArena* joined) : Scope() {
  if (joined != nullptr) joined->adopt(arena_);
}

RecordArena::Scope::~Scope() {
  current = outer_;
  arena_->drop();
}

RecordArena* RecordArena::open() { return current; }

void* RecordArena::allocate(size_t size) {
  std::byte* header;
  RecordArena* arena = current;
  if (arena != nullptr) {
    header = static_cast<std::byte*>(arena->take(kHeader + roundUp(size)));
    arena->holders_.fetch_add(1, std::memory_order_relaxed);
  } else {
    header = static_cast<std::byte*>(::operator new(kHeader + size));
  }
  *reinterpret_cast<RecordArena**>(header) = arena;
  return header + kHeader;
}

void RecordArena::release(void* p) noexcept {
  if (p == nullptr) return;
  std::byte* header = static_cast<std::byte*>(p) - kHeader;
  RecordArena* arena = *reinterpret_cast<RecordArena**>(header);
  if (arena == nullptr) {
    ::operator delete(header);
    return;
  }
  arena->drop();
}

// Blocks grow with the document, so that a small one takes little and a
// large one takes few blocks.
void* RecordArena::take(size_t size) {
  if (size > left_) {
    blockSize_ = blockSize_ == 0 ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
    const size_t block = std::max(blockSize_, size);
    blocks_.emplace_back(new std::byte[block]);
    next_ = blocks_.back().get();
    left_ = block;
  }
  void* p = next_;
  next_ += size;
  left_ -= size;
  return p;
}

void RecordArena::adopt(RecordArena* other) {
  const std::lock_guard lock(adoptedMutex_);
  adopted_.push_back(other);
  other->holders_.fetch_add(1, std::memory_order_relaxed);
}

RecordArena::~RecordArena() {
  for (RecordArena* other : adopted_) other->drop();
}

void RecordArena::drop() noexcept {
  if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace wendlow
