#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "wendlow/base/flat_string_map.h"

namespace wendlow {

// The number whose plain decimal text `id` is: digits only, no leading zero
// (except "0" itself), at most 18 digits. Any other text gives none. Each
// such text and its number name each other one to one.
inline std::optional<uint64_t> decimalID(std::string_view id) {
  if (id.empty() || id.size() > 18 || (id[0] == '0' && id.size() > 1)) return std::nullopt;
  uint64_t n = 0;
  for (char c : id) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// A map from id texts to small values for one conversion. Most ids are plain
// decimal numbers (the documents' own and the generated ones), which are kept
// as integers in a table of their own: no text is hashed or copied for them.
// Every other id goes to a text map. Nothing is ever erased.
template <class V>
class IdMap {
 public:
  // The value of `id`, made with V{} when the id is new; the flag says
  // whether it was new.
  std::pair<V*, bool> insert(std::string_view id) {
    if (auto n = decimalID(id)) return insertNumber(*n);
    return texts_.insert(id);
  }
  // The same for the id whose text is the decimal form of `n`.
  std::pair<V*, bool> insertNumber(uint64_t n) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const uint64_t key = n + 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) return {&slot.value, false};
      if (slot.key == 0) {
        slot.key = key;
        ++size_;
        return {&slot.value, true};
      }
    }
  }

  // Makes room for `count` numbers more than it holds, so that inserting
  // them rebuilds the table at most once, now (texts take no part).
  void reserveNumbers(size_t count) {
    size_t capacity = slots_.empty() ? 64 : slots_.size();
    while ((size_ + count) * 4 > capacity * 3) capacity *= 2;
    if (capacity != slots_.size()) rebuild(capacity);
  }

  // The value of `id`, or null.
  const V* find(std::string_view id) const {
    if (auto n = decimalID(id)) return findNumber(*n);
    return texts_.find(id);
  }
  V* find(std::string_view id) { return const_cast<V*>(std::as_const(*this).find(id)); }

 private:
  // key: the number + 1; 0 marks an empty slot (numbers stay below 10^18).
  struct Slot {
    uint64_t key = 0;
    V value{};
  };

  const V* findNumber(uint64_t n) const {
    if (size_ == 0) return nullptr;
    const uint64_t key = n + 1;
    for (size_t i = slotOf(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return &slot.value;
      if (slot.key == 0) return nullptr;
    }
  }

  // Sixteen consecutive numbers share one run of sixteen neighbouring slots,
  // so that a run of consecutive ids (the common case) is looked up with few
  // cache misses; the runs themselves are spread by Fibonacci hashing.
  size_t slotOf(uint64_t key) const {
    const uint64_t group = (key >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(((group >> (68 - bits_)) << 4) | (key & 15));
  }

  void grow() { rebuild(slots_.empty() ? 64 : slots_.size() * 2); }

  void rebuild(size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    bits_ = static_cast<unsigned>(__builtin_ctzll(capacity));
    for (const Slot& slot : old) {
      if (slot.key == 0) continue;
      size_t i = slotOf(slot.key);
      while (slots_[i].key != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned bits_ = 6;  // log2 of the slot count, at least 6
  size_t size_ = 0;
  FlatStringMap<V> texts_;
};

}  // namespace wendlow
