/*
 * Checks that a lookup by id returns the matching resource with a success flag, and that the id
 * index, once built by the first Get, is not rebuilt when Resources changes. It also checks Base64
 * output, padding and zero bytes included, against known strings.
 */
#include "wendlow/models/embedded_resources.h"

#include <gtest/gtest.h>

#include <string>

namespace wendlow {
namespace {

TEST(EmbeddedResources, GetFindsTheLaterOfEqualIds) {
  EmbeddedResources resources;
  resources.Resources = {{1, "image/svg+xml", "first"}, {2, "", "two"}, {1, "", "second"}};
  auto [found, ok] = resources.Get(1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(found.Data, "second");
  EXPECT_EQ(resources.Get(2).first.Data, "two");

  auto [missing, missingOk] = resources.Get(3);
  EXPECT_FALSE(missingOk);
  // A failed lookup still yields a resource, with zero and empty members, so callers must test the
  // flag.
  EXPECT_EQ(missing.ID, 0);
  EXPECT_EQ(missing.MimeType, "");
  EXPECT_EQ(missing.Data, "");
}

TEST(EmbeddedResources, IndexIsBuiltOnFirstLookupOnly) {
  EmbeddedResources resources;
  resources.Resources = {{1, "", "a"}};
  // Even this miss builds the index, which then holds id 1 alone, so the later push_back of id 2
  // stays unseen.
  EXPECT_FALSE(resources.Get(2).second);
  resources.Resources.push_back({2, "", "b"});
  EXPECT_FALSE(resources.Get(2).second);
  resources.Resources.clear();
  EXPECT_FALSE(resources.Get(1).second);  // a stale entry is not followed
}

TEST(EmbeddedResources, Base64) {
  struct Case {
    std::string data;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
      {std::string("\0\0", 2), "AAA="},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
       "PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciLz4="},
  };
  for (const auto& c : cases) {
    EmbeddedResource resource{0, "", c.data};
    EXPECT_EQ(resource.Base64EncodedData(), c.expected) << c.data;
  }
  // Long data gets no line breaks.
  EmbeddedResource big{0, "", std::string(300, 'x')};
  EXPECT_EQ(big.Base64EncodedData().find('\n'), std::string::npos);
  // 300 bytes make 100 groups of three, each written as four characters, without padding.
  EXPECT_EQ(big.Base64EncodedData().size(), 400u);
}

}  // namespace
}  // namespace wendlow
