#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "wendlow/models/record_arena.h"

namespace wendlow {

// A list member of a record: its entries lie in the arena's memory
// (RecordArena::allocateSpace), so the list owns no memory of its own, and a
// list of numbers or of lists of numbers needs nothing done when it goes.
// Growing leaves the old room to the arena; lists are filled while a
// document is decoded and at most shortened afterwards. A list filled while
// a scope is open lies in that scope's arena, whatever record holds it.
template <class T>
class RecordList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  RecordList() = default;
  RecordList(std::initializer_list<T> entries) { assign(entries); }
  RecordList(RecordList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RecordList& operator=(RecordList&& other) noexcept {
    if (this != &other) {
      destroyEntries();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  RecordList(const RecordList& other) requires std::is_trivially_copyable_v<T> { assign(other); }
  RecordList& operator=(const RecordList& other) requires std::is_trivially_copyable_v<T> {
    if (this != &other) assign(other);
    return *this;
  }
  ~RecordList() requires std::is_trivially_destructible_v<T>
  = default;
  ~RecordList() { destroyEntries(); }

  // The entries of any range, converted one by one.
  template <class Range>
  void assign(const Range& entries) {
    clear();
    reserve(static_cast<size_t>(std::distance(std::begin(entries), std::end(entries))));
    for (const auto& entry : entries) {
      if constexpr (requires(T & t) { t.assign(entry); }) {
        emplace_back().assign(entry);  // a list of lists
      } else {
        emplace_back(entry);
      }
    }
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& at(size_t i) { return i < size_ ? data_[i] : outOfRange(); }
  const T& at(size_t i) const { return i < size_ ? data_[i] : outOfRange(); }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t wanted) {
    if (wanted <= capacity_) return;
    // Sizes are kept in 32 bits; a list that long would need a text of many
    // gigabytes, and is refused as a std::vector refuses one past its limit.
    if (wanted > UINT32_MAX) throw std::length_error("RecordList: too many entries");
    T* room = static_cast<T*>(RecordArena::allocateSpace(wanted * sizeof(T)));
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (size_ != 0) std::memcpy(static_cast<void*>(room), data_, size_ * sizeof(T));
    } else {
      for (size_t i = 0; i < size_; ++i) {
        new (room + i) T(std::move(data_[i]));
        data_[i].~T();
      }
    }
    data_ = room;
    capacity_ = static_cast<uint32_t>(wanted);
  }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) reserve(capacity_ == 0 ? 1 : size_t{capacity_} * 2);
    T* entry = new (data_ + size_) T(std::forward<Args>(args)...);
    ++size_;
    return *entry;
  }
  template <class U>
  void push_back(U&& entry) {
    emplace_back(std::forward<U>(entry));
  }
  void pop_back() { data_[--size_].~T(); }
  T* erase(T* at) {
    std::move(at + 1, end(), at);
    pop_back();
    return at;
  }
  void clear() {
    destroyEntries();
    size_ = 0;
  }

  template <class Range>
  friend bool operator==(const RecordList& list, const Range& other) {
    return std::equal(list.begin(), list.end(), std::begin(other), std::end(other));
  }

 private:
  static T& outOfRange() { throw std::out_of_range("RecordList::at"); }
  void destroyEntries() {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (size_t i = 0; i < size_; ++i) data_[i].~T();
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace wendlow
