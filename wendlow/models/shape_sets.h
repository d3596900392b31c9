#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace wendlow {

// Rules out most identifiers that are not in a fixed set from their length
// and last eight bytes, before a whole identifier is hashed. A conversion
// asks several sets about every object, and most answers are no.
class IdentifierFilter {
 public:
  void add(std::string_view id) { bits_.set(bitOf(id)); }
  bool mayContain(std::string_view id) const { return bits_.test(bitOf(id)); }

 private:
  static constexpr unsigned kBits = 12;
  static size_t bitOf(std::string_view id) {
    const size_t n = id.size() < 8 ? id.size() : 8;
    uint64_t tail = 0;
    if (n != 0) std::memcpy(&tail, id.data() + id.size() - n, n);
    return static_cast<size_t>(((tail ^ id.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
  }
  std::bitset<size_t{1} << kBits> bits_;
};

// A fixed set of Gliffy identifiers; membership is exact, byte for byte.
class IdentifierSet {
 public:
  IdentifierSet(std::initializer_list<std::string_view> entries) : entries_(entries) {
    for (std::string_view id : entries) filter_.add(id);
  }
  bool contains(std::string_view id) const {
    return filter_.mayContain(id) && entries_.count(id) != 0;
  }
  size_t size() const { return entries_.size(); }

 private:
  std::unordered_set<std::string_view> entries_;
  IdentifierFilter filter_;
};

// Built once at start-up and only read afterwards.
extern const IdentifierSet graphicalessShapes;
extern const IdentifierSet groupShapes;
extern const IdentifierSet mindmapShapes;
extern const IdentifierSet fillColorIsStroke;
extern const IdentifierSet deeplyNestedLinks;
extern const IdentifierSet forceConstraintsShapes;

// Geometry corrections by identifier: x, y, width and height shifts first.
extern const std::unordered_map<std::string_view, std::vector<double>> shapeCoordFix;

// The entry for an identifier, or null.
const std::vector<double>* lookupShapeCoordFix(std::string_view id);

}  // namespace wendlow
