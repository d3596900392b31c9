#pragma once

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "wendlow/models/record_arena.h"

namespace wendlow {

// A text member of a record: a view of bytes that live at least as long as
// the record, either a string literal or a copy in the record's arena
// (RecordArena::allocateText). It owns nothing, so records holding it are
// freed without visiting their texts.
class RecordText {
 public:
  constexpr RecordText() = default;
  // A literal lives for the whole program: it is pointed to, not copied (so
  // a char array filled at run time must be passed as a string_view).
  template <size_t N>
  constexpr RecordText(const char (&literal)[N]) : data_(literal), size_(N - 1) {}
  // Any other text is copied, never by an implicit conversion: a copy made
  // while no scope is open lasts as long as the thread.
  explicit RecordText(std::string_view text) { assign(text); }
  template <size_t N>
  constexpr RecordText& operator=(const char (&literal)[N]) {
    return *this = RecordText(literal);
  }
  RecordText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }

  // Points to bytes that outlive the record without copying them.
  static RecordText Outliving(std::string_view text) {
    RecordText t;
    t.data_ = text.data();
    t.size_ = text.size();
    return t;
  }
  // Room for `size` bytes to fill in before the text is read.
  static RecordText Room(size_t size, char*& bytes) {
    RecordText t;
    bytes = size == 0 ? nullptr : RecordArena::allocateText(size);
    if (bytes != nullptr) t.data_ = bytes;
    t.size_ = size;
    return t;
  }

  void assign(std::string_view text) {
    if (text.empty()) {
      *this = RecordText();
      return;
    }
    char* bytes = RecordArena::allocateText(text.size());
    std::memcpy(bytes, text.data(), text.size());
    data_ = bytes;
    size_ = text.size();
  }
  void clear() { *this = RecordText(); }

  constexpr std::string_view view() const { return {data_, size_}; }
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }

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
  friend auto operator<=>(const RecordText& a, const RecordText& b) { return a.view() <=> b.view(); }

 private:
  const char* data_ = "";
  size_t size_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const RecordText& t) { return out << t.view(); }

inline std::string& operator+=(std::string& s, const RecordText& t) { return s.append(t.view()); }

}  // namespace wendlow
