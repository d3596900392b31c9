#include "cmd/server/api_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace wendlow::server {
namespace {

TEST(JsonString, EscapesForHtmlAndReplacesBadUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"<a href=\"x\">&</a>", "\"\\u003ca href=\\\"x\\\"\\u003e\\u0026\\u003c/a\\u003e\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      // Each byte that starts no valid sequence becomes one replacement.
      {"a\xff"
       "b",
       "\"a\\ufffdb\""},
      {"\xe2\x82", "\"\\ufffd\\ufffd\""},
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
      {"\xe2\x80\xa7", "\"\xe2\x80\xa7\""},                      // U+2027 stays
  };
  for (const auto& [in, out] : cases) {
    std::string written = "x";
    appendJsonString(written, in);
    EXPECT_EQ(written, "x" + out);
  }
}

TEST(ApiResponse, HoldsXmlAndOnlyANonEmptyWarning) {
  EXPECT_EQ(encodeApiResponse({"<mxfile/>", ""}), "{\"xml\":\"\\u003cmxfile/\\u003e\"}\n");
  EXPECT_EQ(encodeApiResponse({"", "w"}), "{\"xml\":\"\",\"warning\":\"w\"}\n");
}

struct RequestCase {
  const char* body;
  std::optional<std::string> data;  // nullopt: the body is refused
};

TEST(ApiRequest, ReadsTheDataMemberOfTheFirstValue) {
  const RequestCase cases[] = {
      {"{\"data\":\"{}\"}", "{}"},
      {"  {\"Data\":\"a\"}  ", "a"},
      {"{\"DATA\":\"a\",\"data\":\"b\",\"dAtA\":\"c\"}", "c"},
      {"{\"data\":\"x\",\"other\":[1,{\"y\":null}],\"n\":-1.5e3}", "x"},
      {"{\"data\":\"\\u003c\\n\"}", "<\n"},
      {"{}", ""},
      {"null", ""},
      {"{\"data\":null}", ""},
      {"{\"data\":\"x\"} trailing garbage", "x"},
      {"{\"data\":\"x\"}{\"data\":\"y\"}", "x"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"not json", std::nullopt},
      {"[\"data\"]", std::nullopt},
      {"\"data\"", std::nullopt},
      {"42", std::nullopt},
      {"true", std::nullopt},
      {"{\"data\":5}", std::nullopt},
      {"{\"data\":{\"a\":1}}", std::nullopt},
      {"{\"data\":\"x\",\"other\":[1,}", std::nullopt},
      {"{\"data\":\"x\"", std::nullopt},
      {"{\"data\":\"bad \\q escape\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto request = readApiRequest(c.body);
    if (!c.data) {
      ASSERT_FALSE(request);
      EXPECT_FALSE(request.error().message.empty());
      continue;
    }
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->Data, *c.data);
  }
}

// allPages is read like data: any letter case, the last one wins, null
// leaves it off, and any kind but a boolean refuses the request.
TEST(ApiRequest, ReadsTheAllPagesMember) {
  struct Case {
    const char* body;
    std::optional<bool> allPages;  // nullopt: the body is refused
  } cases[] = {
      {R"({"data":"d"})", false},
      {R"({"data":"d","allPages":true})", true},
      {R"({"allPages":true,"data":"d"})", true},
      {R"({"data":"d","allPages":false})", false},
      {R"({"data":"d","ALLPAGES":true})", true},
      {R"({"data":"d","allPages":true,"allpages":false})", false},
      {R"({"data":"d","allPages":true,"allPages":null})", true},
      {R"({"data":"d","allPages":null})", false},
      {R"({"data":"d","allPages":"true"})", std::nullopt},
      {R"({"data":"d","allPages":1})", std::nullopt},
      {R"({"data":"d","allPages":[true]})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto request = readApiRequest(c.body);
    if (!c.allPages) {
      ASSERT_FALSE(request);
      continue;
    }
    ASSERT_TRUE(request) << request.error().message;
    EXPECT_EQ(request->AllPages, *c.allPages);
    EXPECT_EQ(request->Data, "d");
  }
  auto wrong = readApiRequest(R"({"data":"d",)"
                              "\n"
                              R"( "allPages":"yes"})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message,
            R"(member "allPages" is a JSON string, not a boolean (line 2, column 13, offset 25))");
  auto wrongData = readApiRequest(R"({"data":5})");
  ASSERT_FALSE(wrongData);
  EXPECT_EQ(wrongData.error().message,
            R"(member "data" is a JSON number, not a string (line 1, column 9, offset 8))");
}

TEST(ApiRequest, KeyMatchingFoldsCaseButNothingElse) {
  // KELVIN SIGN folds to k: not a letter of "data", so such keys are ignored.
  auto ignored = readApiRequest("{\"dat\xe2\x84\xaa\":\"x\",\"data \":\"y\"}");
  ASSERT_TRUE(ignored) << ignored.error().message;
  EXPECT_EQ(ignored->Data, "");
}

TEST(ApiRequest, DeepNestingInAnIgnoredMemberIsRead) {
  std::string body =
      "{\"x\":" + std::string(9000, '[') + std::string(9000, ']') + ",\"data\":\"ok\"}";
  auto request = readApiRequest(body);
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->Data, "ok");
}

}  // namespace
}  // namespace wendlow::server
