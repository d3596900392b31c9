#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "wendlow/models/record_arena.h"

namespace wendlow {

// A text member of a record. A short text (most ids, types, colours and
// words) is kept in the member itself, next to the record's other members;
// a longer one is a view of bytes that live at least as long as the record:
// a string literal, the document's own text when that outlives the records,
// or a copy in the records' arena (RecordArena::allocateText). It owns
// nothing, so records holding it are freed without visiting their texts.
// A view taken of a short text points into the member, so it lasts as long
// as the record (or the copy of the member it was taken from).
class RecordText {
 public:
  // The longest text kept in the member itself.
  static constexpr size_t kShort = 15;

  RecordText() = default;
  // A literal lives for the whole program: a long one is pointed to, not
  // copied (so a char array filled at run time must be passed as a
  // string_view).
  template <size_t N>
  RecordText(const char (&literal)[N]) {
    if (N - 1 <= kShort) {
      setShort(std::string_view(literal, N - 1));
    } else {
      setFar(literal, N - 1);
    }
  }
  // Any other text is copied, never by an implicit conversion: a long copy
  // made while no scope is open lasts as long as the thread.
  explicit RecordText(std::string_view text) { assign(text); }
  template <size_t N>
  RecordText& operator=(const char (&literal)[N]) {
    return *this = RecordText(literal);
  }
  RecordText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  // Points to bytes that outlive the record without copying them (a short
  // text is kept in the member all the same).
  static RecordText Outliving(std::string_view text) {
    RecordText t;
    if (text.size() <= kShort) {
      t.setShort(text);
    } else {
      t.setFar(text.data(), text.size());
    }
    return t;
  }

  void assign(std::string_view text) {
    if (text.size() <= kShort) {
      setShort(text);
      return;
    }
    char* bytes = RecordArena::allocateText(text.size());
    std::memcpy(bytes, text.data(), text.size());
    setFar(bytes, text.size());
  }
  // Makes this a text of `size` bytes and returns where to write them, before
  // the text is read.
  char* prepare(size_t size) {
    if (size <= kShort) {
      std::memset(bytes_, 0, sizeof bytes_);
      bytes_[kTag] = static_cast<unsigned char>(size);
      return reinterpret_cast<char*>(bytes_);
    }
    char* bytes = RecordArena::allocateText(size);
    setFar(bytes, size);
    return bytes;
  }
  void clear() { *this = RecordText(); }

  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  const char* data() const {
    if (!isFar()) return reinterpret_cast<const char*>(bytes_);
    const char* far;
    std::memcpy(&far, bytes_, sizeof far);
    return far;
  }
  size_t size() const {
    if (!isFar()) return bytes_[kTag];
    uint64_t bits;
    std::memcpy(&bits, bytes_ + sizeof(const char*), sizeof bits);
    return static_cast<size_t>(bits & kSizeMask);
  }
  bool empty() const { return size() == 0; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  char operator[](size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }

  size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }
  bool contains(std::string_view s) const { return view().find(s) != std::string_view::npos; }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }

  friend bool operator==(const RecordText& a, const RecordText& b) { return a.view() == b.view(); }
  friend bool operator==(const RecordText& a, std::string_view b) { return a.view() == b; }
  template <size_t N>
  friend bool operator==(const RecordText& a, const char (&b)[N]) {
    return a.view() == std::string_view(b, N - 1);
  }
  friend auto operator<=>(const RecordText& a, const RecordText& b) {
    return a.view() <=> b.view();
  }

 private:
  // The last byte: a short text's size, or kFar. A far text keeps its
  // pointer in the first eight bytes and its size in the next eight, whose
  // last byte (the top one, little-endian) carries kFar.
  static constexpr size_t kTag = 15;
  static constexpr unsigned char kFar = 0x80;
  static constexpr uint64_t kSizeMask = (uint64_t{1} << 56) - 1;
  static_assert(sizeof(const char*) == 8, "a pointer and a size fill sixteen bytes");

  bool isFar() const { return bytes_[kTag] == kFar; }
  void setShort(std::string_view text) {
    unsigned char kept[sizeof bytes_] = {};
    if (!text.empty()) std::memcpy(kept, text.data(), text.size());  // it may lie in this member
    kept[kTag] = static_cast<unsigned char>(text.size());
    std::memcpy(bytes_, kept, sizeof bytes_);
  }
  void setFar(const char* far, size_t size) {
    const uint64_t bits = static_cast<uint64_t>(size) | (uint64_t{kFar} << 56);
    std::memcpy(bytes_, &far, sizeof far);
    std::memcpy(bytes_ + sizeof far, &bits, sizeof bits);
  }

  alignas(8) unsigned char bytes_[16] = {};
};

inline std::ostream& operator<<(std::ostream& out, const RecordText& t) { return out << t.view(); }

inline std::string& operator+=(std::string& s, const RecordText& t) { return s.append(t.view()); }

}  // namespace wendlow
