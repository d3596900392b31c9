// Finding the arrays of scenes' objects by scanning strings and brackets:
// where each opens and closes, and where it may be cut, around strings
// that hold brackets, quotes and runs of backslashes, wherever the blocks
// and the parts of the scan fall, and with every block reader this
// processor runs; against a reading of the text one byte at a time.

#include "wendlow/models/objects_array_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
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

std::vector<Found> found(std::string_view json, size_t pieceBytes, const ScanSplit& split = {}) {
  std::vector<Found> out;
  for (const ObjectsArray& a : FindObjectsArrays(json, pieceBytes, split))
    out.push_back({a.open, a.close, a.cuts});
  return out;
}

// The scan's reading of a text one byte at a time, as plainly as it can be
// written: a quote after an odd run of backslashes (in a string or not)
// neither opens nor closes one; every bracket outside strings counts.
std::vector<Found> referenceScan(std::string_view json, size_t pieceBytes) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto underObjectsKey = [&](size_t at) {
    size_t k = at;
    while (k > 0 && isSpace(json[k - 1])) --k;
    if (k == 0 || json[k - 1] != ':') return false;
    --k;
    while (k > 0 && isSpace(json[k - 1])) --k;
    const std::string_view key = "\"objects\"";
    if (k < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
      if ((json[k - key.size() + i] | 0x20) != (key[i] | 0x20)) return false;
    return true;
  };
  std::vector<Found> out;
  std::optional<Found> current;
  int64_t depth = 0, arrayDepth = 0;
  size_t lastCut = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    const bool wasEscaped = escaped;
    escaped = c == '\\' && !wasEscaped;
    if (c == '"' && !wasEscaped) inString = !inString;
    if (inString || c == '"') continue;
    if (c == '[' || c == '{') {
      ++depth;
      if (!current && c == '[' && underObjectsKey(i)) {
        current = Found{i, 0, {}};
        arrayDepth = depth;
        lastCut = i;
      }
    } else if (c == ']' || c == '}') {
      --depth;
      if (!current) continue;
      if (depth == arrayDepth) {
        size_t at = i + 1;
        while (at < json.size() && isSpace(json[at])) ++at;
        if (at < json.size() && json[at] == ',' && at - lastCut >= pieceBytes) {
          current->cuts.push_back(at);
          lastCut = at;
        }
      } else if (depth < arrayDepth) {
        current->close = i;
        out.push_back(*current);
        current.reset();
      }
    }
  }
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
    EXPECT_EQ(referenceScan(json, 1), expected) << json;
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

// Splits of a text into parts, most on one thread (the parts come out the
// same on any number); the parts are made small so that their borders fall
// everywhere in a short text.
const ScanSplit kSplits[] = {{1, 0}, {1, 64}, {3, 128}, {1, 192}, {1, 320}, {2, 4096}};

// Every way of reading blocks that this processor runs, the portable one
// always among them.
std::vector<scan_blocks::BlockReader> readersHere() {
  using scan_blocks::BlockReader;
  std::vector<BlockReader> out;
  for (BlockReader reader : {BlockReader::kPortable, BlockReader::kAvx2, BlockReader::kAvx512})
    if (scan_blocks::Runs(reader)) out.push_back(reader);
  return out;
}

void expectSplitsAgree(std::string_view json, size_t pieceBytes) {
  static const std::vector<scan_blocks::BlockReader> readers = readersHere();
  const std::vector<Found> expected = referenceScan(json, pieceBytes);
  for (const scan_blocks::BlockReader reader : readers) {
    for (ScanSplit split : kSplits) {
      split.reader = reader;
      EXPECT_EQ(found(json, pieceBytes, split), expected)
          << "reader " << static_cast<int>(reader) << ", " << split.threads << " threads, parts of "
          << split.partBytes << ": " << json;
    }
  }
}

// Random texts of a few pieces that matter to the scan; with `valid`, a
// JSON document whose strings hold brackets, quotes and runs of
// backslashes, otherwise any mix of those pieces.
class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : random_(seed) {}

  std::string document() {
    std::string out;
    object(out, 0);
    return out;
  }

  std::string soup(size_t pieces) {
    static const char* const kPieces[] = {
        "[", "]", "{", "}", "\"", "\\", ",", " ", ":", "\"objects\":[", "x", "\"objects\" : ["};
    std::string out;
    for (size_t k = 0; k < pieces; ++k) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  void value(std::string& out, int depth) {
    switch (depth > 6 ? below(2) : below(5)) {
      case 0: string(out); break;
      case 1: out += std::to_string(below(1000)); break;
      case 2: object(out, depth + 1); break;
      default: array(out, depth + 1); break;
    }
  }

  void object(std::string& out, int depth) {
    static const char* const kKeys[] = {"objects", "Objects", "children", "id", "objects2"};
    out += '{';
    const size_t members = below(5);
    for (size_t k = 0; k < members; ++k) {
      if (k > 0) out += below(3) == 0 ? " , " : ",";
      out += '"';
      out += kKeys[below(std::size(kKeys))];
      out += below(3) == 0 ? "\" :\n " : "\":";
      value(out, depth);
    }
    out += '}';
  }

  void array(std::string& out, int depth) {
    out += '[';
    const size_t elements = below(6);
    for (size_t k = 0; k < elements; ++k) {
      if (k > 0) out += below(3) == 0 ? " ,\n" : ",";
      value(out, depth);
    }
    out += ']';
  }

  // A string of text, brackets, escaped quotes and runs of backslashes.
  void string(std::string& out) {
    static const char* const kPieces[] = {"[",    "]", "{",        "}",        "\\\"",
                                          "\\\\", "x", "\\\\\\\\", "\\\\\\\"", "abcdefghijklmnop"};
    out += '"';
    const size_t pieces = below(12);
    for (size_t k = 0; k < pieces; ++k) out += kPieces[below(std::size(kPieces))];
    out += '"';
  }

  std::mt19937 random_;
};

TEST(ObjectsArrayScan, SplitsMatchTheReferenceOnGeneratedTexts) {
  TextMaker maker(20261222);
  for (int round = 0; round < 150; ++round) {
    std::string doc = "{\"stage\":{\"objects\":[";
    const size_t objects = 1 + maker.below(40);
    for (size_t k = 0; k < objects; ++k) {
      if (k > 0) doc += ',';
      doc += maker.document();
    }
    doc += "]},\"pages\":[{\"scene\":{\"objects\":[" + maker.document() + "]}}]}";
    const size_t pieceBytes = 1 + maker.below(300);
    SCOPED_TRACE("round " + std::to_string(round));
    expectSplitsAgree(doc, pieceBytes);
    // Cut short, and with a byte taken out: strings and brackets left open.
    expectSplitsAgree(std::string_view(doc).substr(0, maker.below(doc.size())), pieceBytes);
    std::string broken = doc;
    broken.erase(maker.below(broken.size()), 1);
    expectSplitsAgree(broken, pieceBytes);
    expectSplitsAgree(maker.soup(20 + maker.below(400)), 1 + maker.below(40));
  }
}

TEST(ObjectsArrayScan, SplitsMatchTheReferenceOnLayoutsThatStrainThem) {
  auto repeat = [](std::string_view what, size_t times) {
    std::string out;
    for (size_t k = 0; k < times; ++k) out += what;
    return out;
  };
  const std::string deep = repeat("[", 10000) + repeat("]", 10000);
  const std::string tiny = repeat("{},", 3000) + "{}";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case kCases[] = {
      {"10,000 levels inside the array", "{\"objects\":[{}," + deep + ",{}]}"},
      {"10,000 levels around it",
       repeat("{\"a\":[", 5000) + "{\"objects\":[{},{}]}" + repeat("]}", 5000)},
      {"an array of many tiny elements, then another",
       "{\"objects\":[" + tiny + "],\"b\":{\"objects\":[" + tiny + "]}}"},
      {"tiny elements, the array closed deep in a part",
       "{\"objects\":[" + tiny + "]," + repeat("]", 500) + "\"objects\":[{},{}]}"},
      {"a run of backslashes longer than a part",
       "{\"a\":\"" + repeat("\\", 701) + "\"],\"objects\":[{},{}]}"},
      {"more closed than opened", repeat("]}", 3000) + "\"objects\":[{},[],{}]"},
      {"an array never closed", "{\"objects\":[" + tiny},
      {"a string never closed", "{\"objects\":[{},\"" + tiny},
      {"empty", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (size_t pieceBytes : {size_t{1}, size_t{100}, size_t{1} << 20})
      expectSplitsAgree(c.text, pieceBytes);
  }
}

TEST(ObjectsArrayScan, BackslashRunsAcrossPartBorders) {
  // Runs of backslashes ending on every byte around the border of parts
  // of 64 and 128 bytes, even runs before a closing quote, odd ones before
  // an escaped one.
  for (size_t pad = 40; pad < 200; ++pad) {
    for (int run = 0; run < 9; ++run) {
      const std::string backslashes(static_cast<size_t>(run), '\\');
      const std::string value = run % 2 == 0 ? backslashes : backslashes + "\"]";
      const std::string json = "{\"objects\":[{\"p\":\"" + std::string(pad, 'x') + value +
                               "\"},[\"" + value + "\"],{\"q\":\"" + value + "]\"},{}]}";
      SCOPED_TRACE("pad " + std::to_string(pad) + ", run " + std::to_string(run));
      expectSplitsAgree(json, 1);
    }
  }
}

}  // namespace
}  // namespace wendlow
