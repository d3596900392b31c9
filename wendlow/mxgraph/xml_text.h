#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wendlow {

// Writes XML text through a raw pointer into room that the caller has made
// beforehand: nothing is checked or grown on the way. The *Bound functions
// say how much room a piece can take at most.
class XmlText {
 public:
  explicit XmlText(char* at) : at_(at) {}

  // Bytes an escaped value of `size` bytes can take: an entity is five bytes
  // for one, and the vector scan may store up to 16 bytes past the end.
  static constexpr size_t escapedBound(size_t size) { return 5 * size + 16; }
  // Bytes a number of any kind can take (the fixed form of the largest
  // double has 309 digits).
  static constexpr size_t kNumberBound = 330;

  void put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char c) { *at_++ = c; }

  // & < > " ' tab LF CR as entities; characters outside the XML range and
  // bytes that are not valid UTF-8 as U+FFFD.
  void putEscaped(std::string_view value);
  // The same except that tab, LF and CR stay raw.
  void putEscapedKeepingLineBreaks(std::string_view value);

  // Decimal text of an integer.
  void putInt(int64_t value);
  // Four decimals, trailing zeros and point cut (floatToString).
  void putFixed(double value);
  // Shortest text that reads back (shortestFloatToString).
  void putShortest(double value);

  char* end() const { return at_; }

 private:
  char* at_;
};

}  // namespace wendlow
