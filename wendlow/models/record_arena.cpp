#include "wendlow/models/record_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace wendlow {

namespace {

// Each record is preceded by the arena it came from (null for the heap), in
// a header of one pointer, which keeps the record at the alignment records
// need.
constexpr size_t kHeader = RecordArena::kRecordAlignment;
static_assert(kHeader >= sizeof(void*));

constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{1} << 20;

constexpr size_t roundUp(size_t n) { return (n + kHeader - 1) / kHeader * kHeader; }

thread_local RecordArena* current = nullptr;

}  // namespace

// The arena for texts given while no scope is open; it goes with its thread.
class RecordArena::Lasting {
 public:
  ~Lasting() {
    if (arena_ != nullptr) arena_->drop();
  }
  RecordArena& arena() {
    if (arena_ == nullptr) arena_ = new RecordArena;
    return *arena_;
  }

 private:
  RecordArena* arena_ = nullptr;
};

RecordArena::Scope::Scope() : arena_(new RecordArena), outer_(current) { current = arena_; }

RecordArena::Scope::Scope(const Hold& joined) : Scope() {
  if (joined.arena_ != nullptr) joined.arena_->adopt(arena_);
}

RecordArena::Scope::~Scope() {
  current = outer_;
  arena_->drop();
}

void* RecordArena::allocate(size_t size) {
  std::byte* header;
  RecordArena* arena = current;
  if (arena != nullptr) {
    header = static_cast<std::byte*>(arena->take(kHeader + roundUp(size)));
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
  // A record of an arena goes with the arena's memory.
  if (arena == nullptr) ::operator delete(header);
}

bool RecordArena::fromArena(const void* record) noexcept {
  const std::byte* header = static_cast<const std::byte*>(record) - kHeader;
  return *reinterpret_cast<RecordArena* const*>(header) != nullptr;
}

RecordArena::Hold::Hold(const Hold& other) : arena_(other.arena_) {
  if (arena_ != nullptr) arena_->holders_.fetch_add(1, std::memory_order_relaxed);
}

void RecordArena::Hold::reset() noexcept {
  if (arena_ != nullptr) arena_->drop();
  arena_ = nullptr;
}

size_t RecordArena::Hold::bytes() const {
  if (arena_ == nullptr) return 0;
  const std::lock_guard lock(arena_->adoptedMutex_);
  size_t bytes = arena_->reserved_;
  for (const RecordArena* other : arena_->adopted_) bytes += other->reserved_;
  return bytes;
}

RecordArena::Hold RecordArena::HoldCurrent() {
  Hold hold;
  hold.arena_ = current;
  if (current != nullptr) current->holders_.fetch_add(1, std::memory_order_relaxed);
  return hold;
}

RecordArena& RecordArena::forTexts() {
  if (current != nullptr) return *current;
  thread_local Lasting lasting;
  return lasting.arena();
}

char* RecordArena::allocateText(size_t size) { return forTexts().takeBytes(size); }

void* RecordArena::allocateSpace(size_t size) { return forTexts().take(roundUp(size)); }

// Blocks grow with the document, so that a small one takes little and a
// large one takes few blocks.
void* RecordArena::take(size_t size) {
  // Texts leave the next record's place unaligned.
  const size_t pad = (kHeader - reinterpret_cast<uintptr_t>(next_) % kHeader) % kHeader;
  if (pad <= left_) {
    next_ += pad;
    left_ -= pad;
  } else {
    left_ = 0;
  }
  return takeBytes(size);
}

char* RecordArena::takeBytes(size_t size) {
  // A large text (an embedded picture) gets a block of its own, which
  // leaves the room of the current one for the records after it.
  if (size > left_ && size >= kLargestBlock / 4) {
    blocks_.emplace_back(new std::byte[size]);
    reserved_ += size;
    return reinterpret_cast<char*>(blocks_.back().get());
  }
  if (size > left_) {
    blockSize_ = blockSize_ == 0 ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
    const size_t block = std::max(blockSize_, size);
    blocks_.emplace_back(new std::byte[block]);
    reserved_ += block;
    next_ = blocks_.back().get();
    left_ = block;
  }
  std::byte* p = next_;
  next_ += size;
  left_ -= size;
  return reinterpret_cast<char*>(p);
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
