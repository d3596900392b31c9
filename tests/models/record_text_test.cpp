#include "wendlow/models/record_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wendlow {
namespace {

bool within(std::string_view part, const void* begin, size_t size) {
  const auto* b = static_cast<const char*>(begin);
  return part.data() >= b && part.data() + part.size() <= b + size;
}

// Short texts live in the member, long ones are pointed to: a literal
// where it stands, any other text as a copy of its own.
TEST(RecordText, ShortTextsStayInTheMemberLongOnesArePointedTo) {
  static constexpr char kLong[] = "com.gliffy.shape.basic.basic_v1.default.rectangle";
  const std::string longText = kLong;
  struct Case {
    const char* name;
    RecordText text;
    std::string_view expected;
    bool inMember;
    const void* source;  // where the bytes must be, or null for a copy
  };
  const Case cases[] = {
      {"empty", RecordText(), "", true, nullptr},
      {"short literal", RecordText("Shape"), "Shape", true, nullptr},
      {"fifteen bytes", RecordText(std::string_view("0123456789abcde")), "0123456789abcde", true,
       nullptr},
      {"sixteen bytes", RecordText(std::string_view("0123456789abcdef")), "0123456789abcdef", false,
       nullptr},
      {"long literal", RecordText(kLong), kLong, false, kLong},
      {"long copy", RecordText(std::string_view(longText)), kLong, false, nullptr},
      {"long outliving", RecordText::Outliving(longText), kLong, false, longText.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.expected);
    EXPECT_EQ(c.text.size(), c.expected.size());
    EXPECT_EQ(within(c.text.view(), &c.text, sizeof c.text), c.inMember);
    if (c.source != nullptr) {
      EXPECT_EQ(static_cast<const void*>(c.text.data()), c.source);
    }
    if (c.source == nullptr && !c.inMember) {
      EXPECT_NE(static_cast<const void*>(c.text.data()), static_cast<const void*>(kLong));
      EXPECT_NE(c.text.data(), longText.data());
    }
  }
}

// A text may be given its own bytes again, or a part of them.
TEST(RecordText, TakesItsOwnBytes) {
  for (std::string_view from :
       {std::string_view("#abcdef"), std::string_view("a longer text than fifteen")}) {
    RecordText text(from);
    text = text.view();
    EXPECT_EQ(text, from);
    text = text.substr(1);
    EXPECT_EQ(text, from.substr(1));
  }
}

TEST(RecordText, PreparedBytesAreTheText) {
  for (size_t size : {size_t{7}, size_t{40}}) {
    RecordText text("old");
    char* bytes = text.prepare(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(text.size(), size);
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text.back(), static_cast<char>('a' + (size - 1) % 26));
  }
}

}  // namespace
}  // namespace wendlow
