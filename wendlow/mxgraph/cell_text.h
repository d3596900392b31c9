#pragma once

#include <cstddef>
#include <memory_resource>
#include <ostream>
#include <string>
#include <string_view>

#include "wendlow/mxgraph/heap_memory.h"

namespace wendlow {

// A text of a cell (its value, its style). It is kept in the memory its
// cell's store gives it: the heap as usual, or, for the stores of cells
// made on several threads at once, memory the store maps for itself and
// gives back whole, so that none of it stays behind in the allocator's
// arenas of short-lived threads.
class CellText {
 public:
  CellText() : text_(HeapMemory()) {}
  explicit CellText(std::pmr::memory_resource* memory) : text_(memory) {}
  // A copy keeps the memory of the text it replaces.
  CellText(const CellText& other) = default;
  CellText& operator=(const CellText& other) = default;

  CellText& operator=(std::string_view text) {
    text_.assign(text);
    return *this;
  }
  CellText& operator+=(std::string_view text) {
    text_.append(text);
    return *this;
  }
  CellText& operator+=(char c) {
    text_.push_back(c);
    return *this;
  }

  // Where the text is kept.
  std::pmr::memory_resource* memory() const { return text_.get_allocator().resource(); }

  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }
  std::string str() const { return std::string(view()); }
  const char* data() const { return text_.data(); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

  size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
  size_t rfind(std::string_view s, size_t from = std::string_view::npos) const {
    return view().rfind(s, from);
  }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }

  friend bool operator==(const CellText& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const CellText& t) { return out << t.view(); }

 private:
  std::pmr::string text_;
};

inline std::string& operator+=(std::string& s, const CellText& t) { return s.append(t.view()); }

}  // namespace wendlow
