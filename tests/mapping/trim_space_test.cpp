#include "wendlow/mapping/trim_space.h"

#include <gtest/gtest.h>

#include <string_view>

namespace wendlow {
namespace {

TEST(TrimSpace, AsciiAndUnicodeWhiteSpace) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {" \t a b \r\n", "a b"},
      {"\xC2\x85x\xC2\xA0", "x"},                                  // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE2\x80\x80", "x"},                          // U+1680, U+2000
      {"\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},              // U+200A, U+2028, U+2029
      {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},              // U+202F, U+205F, U+3000
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no space
      {"\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},                          // U+180E is no longer one
      {"\xA0x\x85", "\xA0x\x85"},                                  // stray continuation bytes
      {"x\xC2", "x\xC2"},
      {"\xE3\x80", "\xE3\x80"},  // cut-off U+3000
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace wendlow
