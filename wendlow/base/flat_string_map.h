#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendlow {

// A hash map from text keys to small values, held in one flat slot array
// with linear probing; the keys' bytes are copied into one shared buffer.
// No node is allocated per key and nothing is ever erased, which suits the
// id sets and indexes of a single conversion.
template <class V>
class FlatStringMap {
 public:
  // The value of `key`, made with V{} when the key is new; the flag says
  // whether it was new.
  std::pair<V*, bool> insert(std::string_view key) {
    if ((size_ + 1) * 8 > slots_.size() * 7) grow();
    const uint64_t hash = hashOf(key);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.hash == 0) {
        slot.hash = hash;
        slot.offset = chars_.size();
        slot.length = key.size();
        chars_.append(key);
        ++size_;
        return {&slot.value, true};
      }
      if (slot.hash == hash && keyOf(slot) == key) return {&slot.value, false};
    }
  }

  // The value of `key`, or null.
  const V* find(std::string_view key) const {
    if (size_ == 0) return nullptr;
    const uint64_t hash = hashOf(key);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == hash && keyOf(slot) == key) return &slot.value;
    }
  }
  V* find(std::string_view key) {
    return const_cast<V*>(static_cast<const FlatStringMap&>(*this).find(key));
  }

  size_t size() const { return size_; }

 private:
  struct Slot {
    uint64_t hash = 0;  // 0: empty
    size_t offset = 0;
    size_t length = 0;
    V value{};
  };

  // Never 0, so that 0 marks an empty slot.
  static uint64_t hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key) | (uint64_t{1} << 63);
  }

  std::string_view keyOf(const Slot& slot) const {
    return std::string_view(chars_).substr(slot.offset, slot.length);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (Slot& slot : old) {
      if (slot.hash == 0) continue;
      size_t i = slot.hash & mask_;
      while (slots_[i].hash != 0) i = (i + 1) & mask_;
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
  std::string chars_;
};

}  // namespace wendlow
