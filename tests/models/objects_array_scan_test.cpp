// Finding the arrays of scenes' objects by scanning strings and brackets:
// where each opens and closes, and where it may be cut, around strings
// that hold brackets, quotes and runs of backslashes, wherever the blocks
// of the scan fall.

#include "wendlow/models/objects_array_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace wendlow {
namespace {

struct Found {
  size_t open;
  size_t close;
  std::vector<size_t> cuts;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
  *os << "[" << f.open << ", " << f.close << "] cuts";
  for (size_t cut : f.cuts) *os << ' ' << cut;
}

std::vector<Found> found(const std::string& json, size_t pieceBytes) {
  std::vector<Found> out;
  for (const ObjectsArray& a : FindObjectsArrays(json, pieceBytes))
    out.push_back({a.open, a.close, a.cuts});
  return out;
}

// Offsets of every `c` in `text`.
std::vector<size_t> offsetsOf(const std::string& text, char c) {
  std::vector<size_t> out;
  for (size_t at = text.find(c); at != std::string::npos; at = text.find(c, at + 1))
    out.push_back(at);
  return out;
}

TEST(ObjectsArrayScan, FindsTheArraysUnderAnObjectsKey) {
  // In each text '<' marks where the array opens, '>' where it closes and
  // '|' each cut; they are replaced by '[', ']' and ',' before the scan.
  struct Case {
    const char* what;
    std::string text;
  };
  const Case kCases[] = {
      {"plain elements", R"({"stage":{"objects":<{"a":1}|{"b":[2]}|[3]>}})"},
      {"brackets and quotes in strings",
       R"({"stage":{"objects":<{"a":"]}"}|{"b":"\"[{"}|{"c":"\\"}|{"d":"\\\"]"}>}})"},
      {"keys in other letter case and space around the colon",
       R"({"stage":{"Objects" :
 <{}|{}>},"pages":[{"scene":{"OBJECTS":<{}>}}]})"},
      {"no cut after a scalar element", R"({"stage":{"objects":<null,{}|1,"]",{}|{}>}})"},
      {"an array inside a found one is part of it",
       R"({"stage":{"objects":<{"x":{"objects":[{},{}]}}|{}>}})"},
      {"space before the cut", R"({"stage":{"objects":< {} |
{} >}})"},
      {"none under other keys, in strings, or as an object",
       R"({"a":["objects",[1]],"b":"\"objects\":[1]","objects2":[1],"objects":{"c":[1]}})"},
      {"none left open", R"({"stage":{"objects":[{},{})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string json = c.text;
    std::vector<Found> expected;
    const std::vector<size_t> opens = offsetsOf(json, '<');
    const std::vector<size_t> closes = offsetsOf(json, '>');
    const std::vector<size_t> cuts = offsetsOf(json, '|');
    ASSERT_EQ(opens.size(), closes.size());
    for (size_t k = 0; k < opens.size(); ++k) {
      Found f{opens[k], closes[k], {}};
      for (size_t cut : cuts)
        if (cut > opens[k] && cut < closes[k]) f.cuts.push_back(cut);
      expected.push_back(f);
    }
    for (char& ch : json) ch = ch == '<' ? '[' : ch == '>' ? ']' : ch == '|' ? ',' : ch;
    EXPECT_EQ(found(json, 1), expected) << json;
  }
}

TEST(ObjectsArrayScan, StringsCarryAcrossBlocks) {
  // Strings holding runs of backslashes, even ones before the closing
  // quote, odd ones before an escaped quote, moved byte by byte across the
  // 64-byte blocks of the scan.
  for (size_t pad = 0; pad < 140; ++pad) {
    for (int run = 0; run < 6; ++run) {
      const std::string backslashes(static_cast<size_t>(run), '\\');
      const std::string value = run % 2 == 0 ? backslashes : backslashes + "\"";
      const std::string head = "{\"p\":\"" + std::string(pad, 'x') + value + "\",\"objects\":";
      const std::string json = head + "[{\"q\":\"" + value + "]\"},{}]}";
      SCOPED_TRACE("pad " + std::to_string(pad) + ", run " + std::to_string(run));
      const std::vector<Found> expected{{head.size(), json.size() - 2, {json.size() - 5}}};
      EXPECT_EQ(found(json, 1), expected);
    }
  }
}

TEST(ObjectsArrayScan, CutsAfterAboutEveryPiece) {
  std::string json = "{\"stage\":{\"objects\":[";
  const size_t open = json.size() - 1;
  std::vector<size_t> commas;
  for (int k = 0; k < 100; ++k) {
    if (k > 0) {
      commas.push_back(json.size());
      json += ',';
    }
    json += "{\"id\":" + std::to_string(1000 + k) + "}";  // 11 bytes each
  }
  json += "]}}";
  // Pieces of at least 30 bytes: a cut at every third comma.
  std::vector<size_t> cuts;
  for (size_t k = 2; k < commas.size(); k += 3) cuts.push_back(commas[k]);
  const std::vector<Found> expected{{open, json.size() - 3, cuts}};
  EXPECT_EQ(found(json, 30), expected);
  EXPECT_EQ(found(json, size_t{1} << 20), (std::vector<Found>{{open, json.size() - 3, {}}}));
}

}  // namespace
}  // namespace wendlow
