#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "wendlow/models/record_arena.h"

namespace wendlow {

// The one pointer to a record of a document. A record of an arena goes with
// its arena, so dropping the pointer frees nothing and reads nothing; a
// record from the heap (built by hand, outside any decoding) is owned and
// deleted, as a unique_ptr would. Which of the two it is, is decided once,
// when the pointer takes the record, and kept in the pointer's lowest bit.
// A record from the heap must not be put under a record of an arena: the
// arena's records are never visited, so nothing would delete it.
template <class T>
class RecordPtr {
 public:
  RecordPtr() = default;
  RecordPtr(std::nullptr_t) {}
  template <class U>
  RecordPtr(std::unique_ptr<U>&& record) {
    take(record.release());
  }
  RecordPtr(RecordPtr&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  RecordPtr& operator=(RecordPtr&& other) noexcept {
    if (this != &other) {
      reset();
      bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
  }
  template <class U>
  RecordPtr& operator=(std::unique_ptr<U>&& record) {
    reset();
    take(record.release());
    return *this;
  }
  RecordPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  ~RecordPtr() { reset(); }

  T* get() const { return reinterpret_cast<T*>(bits_ & ~kOwned); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return bits_ != 0; }
  friend bool operator==(const RecordPtr& p, std::nullptr_t) { return p.bits_ == 0; }

  void reset() noexcept {
    if ((bits_ & kOwned) != 0) delete get();
    bits_ = 0;
  }

 private:
  static constexpr uintptr_t kOwned = 1;

  void take(T* record) {
    static_assert(
        requires { &T::operator new; }, "a record type, with its arena allocation");
    static_assert(alignof(T) > kOwned);
    bits_ = reinterpret_cast<uintptr_t>(record);
    if (record != nullptr && !RecordArena::fromArena(record)) bits_ |= kOwned;
  }

  uintptr_t bits_ = 0;
};

}  // namespace wendlow
