/*
 * Drives JsonReader, a pull parser, through string decoding, exact error texts, the grammar,
 * skipping, member-by-member reading and the nesting limit. Most tables go through two helpers:
 * one decodes a lone string, the other skips a whole value, and both then require the end of the
 * text. Failures come back as values and are folded into the returned string, so one comparison
 * covers success and failure. Tests that hold a reader depend on call order: begin a container,
 * ask for the next member or element, consume its value, and ask again until the answer is false.
 */
#include "wendlow/base/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow {
namespace {

using namespace std::string_literals;

// Reads one string value that stands alone as the whole text.
std::string readOnlyString(std::string_view json) {
  JsonReader reader(json);
  // Starts non-empty so that a read which appended to the old content, or left it alone, would
  // show in the comparison.
  std::string out = "stale";
  auto r = reader.readString(out);
  if (!r) return "error: " + r.error().message;
  // Without this check a text such as "abc"x would count as a good string, since readString stops
  // at the closing quote.
  if (auto end = reader.expectEnd(); !end) return "error: " + end.error().message;
  return out;
}

// Validates a whole text by skipping its one value; "" when it is JSON.
std::string validate(std::string_view json, int maxDepth = 10000) {
  // An empty return means success, so a table can hold either "" or the full error text. Skipping
  // checks the grammar without converting anything, and the end check catches what follows the
  // value.
  JsonReader reader(json, maxDepth);
  if (auto r = reader.skipValue(); !r) return r.error().message;
  if (auto r = reader.expectEnd(); !r) return r.error().message;
  return "";
}

TEST(JsonReader, StringUnescaping) {
  // U+FFFD in UTF-8. The number of copies matters: an unpaired surrogate escape gives one, while
  // malformed raw bytes give one per byte, so ED A0 80 gives three. A proper pair combines: D834
  // DD1E is 0x10000 + (0x34 << 10) + 0x11E = U+1D11E, the bytes F0 9D 84 9E.
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string json;
    // Has to be a std::string: the escaped NUL case expects three bytes, and a plain C string
    // would end after the "a".
    std::string expected;
  } cases[] = {
      {"plain", R"("abc")", "abc"},
      {"empty", R"("")", ""},
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"escaped NUL", R"("a\u0000b")", "a\0b"s},
      {"BMP escape, both cases of hex", R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
      {"surrogate pair combines", R"("\ud834\udd1e")", "\xF0\x9D\x84\x9E"},
      {"lone high surrogate", R"("\ud800")", fffd},
      {"lone low surrogate", R"("\udc00x")", fffd + "x"},
      {"high then non-surrogate escape", R"("\ud800\u0041")", fffd + "A"},
      {"high then simple escape", R"("\ud800\n")", fffd + "\n"},
      {"high then a full pair", R"("\ud800\ud834\udd1e")", fffd + "\xF0\x9D\x84\x9E"},
      {"inverted pair", R"("\udd1e\ud834")", fffd + fffd},
      {"valid multi-byte UTF-8 kept", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"encoded surrogate: one per byte", "\"\xED\xA0\x80\"", fffd + fffd + fffd},
      {"overlong two bytes", "\"\xC0\xAF\"", fffd + fffd},
      {"overlong three bytes", "\"\xE0\x80\xAF\"", fffd + fffd + fffd},
      {"truncated sequence", "\"a\xE2\x82\"", "a" + fffd + fffd},
      {"lone continuation", "\"\x80x\"", fffd + "x"},
      {"above U+10FFFF", "\"\xF4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"highest code point kept", "\"\xF4\x8F\xBF\xBF\"", "\xF4\x8F\xBF\xBF"},
      {"Latin-1 byte", "\"caf\xE9!\"", "caf" + fffd + "!"},
      {"byte FF between escapes", "\"\\n\xFF\\t\"", "\n" + fffd + "\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(readOnlyString(c.json), c.expected) << c.name;
}

TEST(JsonReader, ErrorsNameWhatAndWhere) {
  // The offset names the offending byte, or the length of the text when input runs out: the five
  // bytes of ["abc fail at offset 5, column 6. In "01" the number ends after the 0, so skipValue
  // succeeds and expectEnd is what reports the 1. Non-printing and non-ASCII bytes appear as \x
  // escapes in the message.
  struct Case {
    std::string json;
    std::string expected;
  } cases[] = {
      {R"({"a": x})",
       "invalid character 'x' looking for beginning of value (line 1, column 7, offset 6)"},
      {"\xEF\xBB\xBF{}",
       "invalid character '\\xef' looking for beginning of value (line 1, column 1, offset 0)"},
      {"[1,]", "invalid character ']' looking for beginning of value (line 1, column 4, offset 3)"},
      {"[1 2]", "invalid character '2' after array element (line 1, column 4, offset 3)"},
      {R"({"a":1 "b":2})",
       "invalid character '\"' after object key:value pair (line 1, column 8, offset 7)"},
      {R"({"a" 1})", "invalid character '1' after object key (line 1, column 6, offset 5)"},
      {R"({"a":1,})",
       "invalid character '}' looking for beginning of object key string (line 1, column 8, offset "
       "7)"},
      {"{1:2}",
       "invalid character '1' looking for beginning of object key string (line 1, column 2, offset "
       "1)"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal (line 1, column 3, offset 2)"},
      {R"("\x")", "invalid character 'x' in string escape code (line 1, column 3, offset 2)"},
      {R"("\u12G4")",
       "invalid character 'G' in \\u hexadecimal character escape (line 1, column 6, offset 5)"},
      {"01", "invalid character '1' after top-level value (line 1, column 2, offset 1)"},
      {"-x", "invalid character 'x' in numeric literal (line 1, column 2, offset 1)"},
      {"1.e5",
       "invalid character 'e' after decimal point in numeric literal (line 1, column 3, offset 2)"},
      {"1e+", "unexpected end of JSON input (line 1, column 4, offset 3)"},
      {"[tru]",
       "invalid character ']' in literal true (expecting 'e') (line 1, column 5, offset 4)"},
      {R"(["abc)", "unexpected end of JSON input (line 1, column 6, offset 5)"},
      {"", "unexpected end of JSON input (line 1, column 1, offset 0)"},
      {"{} {}", "invalid character '{' after top-level value (line 1, column 4, offset 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.json), c.expected) << c.json;
}

// Lines count from 1 and end at LF, CR LF or a lone CR; columns count
// characters from 1, each UTF-8 sequence or stray byte being one.
TEST(JsonReader, OffsetsBecomeLinesAndColumns) {
  struct Case {
    std::string text;
    size_t offset, line, column;
  } cases[] = {
      {"", 0, 1, 1},
      {"abc", 0, 1, 1},
      {"abc", 2, 1, 3},
      {"abc", 3, 1, 4},
      {"a\nbc", 2, 2, 1},
      {"a\nbc", 3, 2, 2},
      {"a\r\nbc", 3, 2, 1},
      {"a\rbc", 2, 2, 1},
      {"a\n\n\r\n\rx", 6, 5, 1},
      {"\tx", 1, 1, 2},
      {"\xC3\xA9x", 2, 1, 2},                      // é is one character
      {"\xE2\x82\xAC\xF0\x9F\x98\x80x", 7, 1, 3},  // so are € and an emoji
      {"\xFF\x80x", 2, 1, 3},                      // each stray byte counts alone
      {"ab", 99, 1, 3},                            // past the end: the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.offset));
    TextPosition at = locate(c.text, c.offset);
    EXPECT_EQ(at.line, c.line);
    EXPECT_EQ(at.column, c.column);
    // An offset past the end is clamped, so 99 in "ab" is reported as 2, in agreement with column
    // 3.
    EXPECT_EQ(at.offset, std::min(c.offset, c.text.size()));
  }
  EXPECT_EQ(describe({42, 17, 1002}), "line 42, column 17, offset 1002");

  // A reader error carries the same place as a field.
  JsonReader reader("{\n  \"a\": [1,\n    x]}");
  auto skipped = reader.skipValue();
  ASSERT_FALSE(skipped);
  // The position is optional in an error, so it is asserted before the dereferences below.
  ASSERT_TRUE(skipped.error().position);
  EXPECT_EQ(skipped.error().position->line, 3u);
  EXPECT_EQ(skipped.error().position->column, 5u);
  EXPECT_EQ(skipped.error().position->offset, 17u);
  EXPECT_EQ(skipped.error().message,
            "invalid character 'x' looking for beginning of value (line 3, column 5, offset 17)");
}

TEST(JsonReader, Grammar) {
  // Skipping judges form alone: 1e400 passes although no double can hold it, and a repeated key is
  // no error.
  const char* accepted[] = {
      "0",
      "-0",
      "-0.0e-0",
      "12.5E+3",
      "1e400",
      "[]",
      "{}",
      " \t\r\n[ 1 , {\"a\" : [ ] } ] \n",
      "\"\\u0000\"",
      "{\"a\":1,\"a\":2}",
      "[true,false,null]",
  };
  for (const char* json : accepted) EXPECT_EQ(validate(json), "") << json;
  // White space is only space, tab, LF and CR; numbers follow the strict form.
  const char* rejected[] = {
      "\f[]",         "[\v1]",    "[\xC2\xA0]", "+1",     ".5",   "1.",       "0x1",
      "-01",          "Infinity", "NaN",        "[1,,2]", "[,1]", "{,}",      "{\"a\"}",
      "[\"a\"\"b\"]", "'a'",      "nul",        "True",   "[",    "{\"a\":1",
  };
  // Checks that some error is given; the wording is pinned by ErrorsNameWhatAndWhere.
  for (const char* json : rejected) EXPECT_NE(validate(json), "") << json;
}

TEST(JsonReader, SkipValueReturnsTheTextAsWritten) {
  JsonReader reader(R"([ {"a" : [1, "x\"y", {}]} , -1.50e3 ])");
  ASSERT_TRUE(reader.beginArray());
  ASSERT_EQ(reader.nextElement(), true);
  // The returned text keeps the white space inside the value but none from around it, and the
  // number below keeps its trailing zero.
  EXPECT_EQ(reader.skipValue(), R"({"a" : [1, "x\"y", {}]})");
  ASSERT_EQ(reader.nextElement(), true);
  EXPECT_EQ(reader.skipValue(), "-1.50e3");
  EXPECT_EQ(reader.nextElement(), false);
  // The nextElement call that returned false also consumed the closing bracket, so nothing is left
  // here.
  EXPECT_TRUE(reader.expectEnd());
}

TEST(JsonReader, PullsMembersAndElementsInOrder) {
  JsonReader reader(
      R"({"n": -1.50, "s": "\u0041b", "list": [true, false, null], "e": {}, "k\u00e9": []})");
  // A flat log of what was pulled, in order. Keys are logged already unescaped, and "]" or "}"
  // marks where a container ended, so an empty array leaves just its "]".
  std::vector<std::string> seen;
  std::string key, s;
  ASSERT_TRUE(reader.beginObject());
  while (true) {
    auto more = reader.nextMember(key);
    // A failed result and a false one differ: the first is a syntax error, the second the end of
    // the object.
    ASSERT_TRUE(more) << more.error().message;
    if (!*more) break;
    seen.push_back("key " + key);
    // Peeking consumes nothing, so the matching read still has to follow; without it the next
    // nextMember would meet the value instead of a comma.
    auto kind = reader.peekKind();
    ASSERT_TRUE(kind);
    switch (*kind) {
      case JsonReader::Kind::Number: seen.push_back(std::string(*reader.readNumberText())); break;
      case JsonReader::Kind::String:
        ASSERT_TRUE(reader.readString(s));
        seen.push_back(s);
        break;
      case JsonReader::Kind::Array:
        ASSERT_TRUE(reader.beginArray());
        // Runs until the closing bracket is consumed, which leaves the outer object ready for its
        // next member. For the empty array the body is not entered.
        while (*reader.nextElement()) {
          auto k = reader.peekKind();
          if (*k == JsonReader::Kind::Null) {
            ASSERT_TRUE(reader.readNull());
            seen.push_back("null");
          } else {
            seen.push_back(*reader.readBool() ? "true" : "false");
          }
        }
        seen.push_back("]");
        break;
      case JsonReader::Kind::Object:
        ASSERT_TRUE(reader.beginObject());
        // Reusing key is harmless, as its text was logged before the switch.
        ASSERT_EQ(reader.nextMember(key), false);
        seen.push_back("}");
        break;
      default: FAIL();
    }
  }
  EXPECT_TRUE(reader.expectEnd());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"key n", "-1.50", "key s", "Ab", "key list", "true", "false",
                                      "null", "]", "key e", "}", "key k\xC3\xA9", "]"}));
}

TEST(JsonReader, ScalarReadsRefuseOtherKinds) {
  std::string s;
  // A fresh reader per line, so a refused read cannot influence the next expectation.
  EXPECT_FALSE(JsonReader("5").readString(s));
  EXPECT_FALSE(JsonReader("\"5\"").readNumberText());
  EXPECT_FALSE(JsonReader("null").readBool());
  EXPECT_FALSE(JsonReader("false").readNull());
  EXPECT_FALSE(JsonReader("[]").beginObject());
  EXPECT_FALSE(JsonReader("{}").beginArray());
}

// Gives balanced brackets: depth 2 with '[' and ']' is "[[]]".
std::string nested(int depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonReader, NestingLimit) {
  EXPECT_EQ(validate(nested(3, '[', ']'), 3), "");
  EXPECT_EQ(validate("[{\"a\":[]}]", 3), "");
  // The error points at the bracket that goes one too deep: with a limit of 3 that is the fourth,
  // at offset 3. Objects and arrays share the count, as the next line shows.
  EXPECT_EQ(validate(nested(4, '[', ']'), 3), "exceeded max depth (line 1, column 4, offset 3)");
  EXPECT_EQ(validate("[{\"a\":[{}]}]", 3), "exceeded max depth (line 1, column 8, offset 7)");

  // The skip is iterative, so the default limit is reached without recursion.
  EXPECT_EQ(validate(nested(10000, '[', ']')), "");
  EXPECT_EQ(validate(nested(10001, '[', ']')),
            "exceeded max depth (line 1, column 10001, offset 10000)");

  // Containers opened by the pull calls count towards the same limit.
  JsonReader reader("[[[[]]]]", 3);
  // The two arrays opened by hand use up two of the three levels; the skip may open the third
  // bracket and fails on the fourth.
  ASSERT_TRUE(reader.beginArray());
  ASSERT_EQ(reader.nextElement(), true);
  ASSERT_TRUE(reader.beginArray());
  ASSERT_EQ(reader.nextElement(), true);
  auto skipped = reader.skipValue();
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message, "exceeded max depth (line 1, column 4, offset 3)");

  // Closing containers gives the depth back.
  JsonReader siblings("[[[]],[[]],[[]]]", 3);
  // Each sibling reaches depth 3 inside the outer array. If closing did not lower the count, the
  // second sibling would already exceed the limit.
  EXPECT_TRUE(siblings.skipValue());
}

}  // namespace
}  // namespace wendlow
