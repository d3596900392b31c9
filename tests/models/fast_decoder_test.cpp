// The fast decoding path against the step-by-step decoder: on every text
// the fast path takes it must give the same records, on every text the
// step-by-step decoder refuses it must step aside, and through DecodeDiagram
// the errors stay those of the step-by-step decoder. Texts: the corpus (when
// present), the JSON conformance suite, the test diagrams, generated
// documents and mutations of them.

#include "wendlow/models/fast_decoder.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/models/diagram_dump.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/models/parallel_decoder.h"

namespace wendlow {
namespace {

using diagram_dump::dump;

// --- Texts -------------------------------------------------------------------

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of `dir` (with `extension`, when one is given), in name order.
std::vector<std::string> filesIn(const std::filesystem::path& dir,
                                 std::string_view extension = {}) {
  std::vector<std::filesystem::path> paths;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
      paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const auto& path : paths) texts.push_back(readFile(path));
  return texts;
}

// Spellings that the two paths could read apart, by the member kind they
// suit: signs of zero, fractions, exponents, large integers, escapes,
// non-ASCII and hex colours.
const std::vector<std::string>& spellings(char kind) {
  static const std::vector<std::string> kNumbers = {"0",
                                                    "-0",
                                                    "-0.0",
                                                    "0.0",
                                                    "1",
                                                    "-1",
                                                    "2.5",
                                                    "1e2",
                                                    "1E-2",
                                                    "3.0",
                                                    "0.1",
                                                    "1e308",
                                                    "1e-320",
                                                    "-1e-400",
                                                    "9223372036854775807",
                                                    "-9223372036854775808",
                                                    "9223372036854775808",
                                                    "18446744073709551615",
                                                    "123456789012345678901234",
                                                    "0.577777777777777777777777777777777777777",
                                                    "-1234.56789012345678901234567e-2",
                                                    "null"};
  static const std::vector<std::string> kIntegers = {"0",
                                                     "-0",
                                                     "7",
                                                     "-12",
                                                     "9223372036854775807",
                                                     "-9223372036854775808",
                                                     "9223372036854775808",
                                                     "1.0",
                                                     "1e2",
                                                     "null"};
  static const std::vector<std::string> kTexts = {
      "\"\"",
      "\"a\"",
      "\"5\"",
      "\"abcdef\"",
      "\"ABC123\"",
      "\"#00ff00\"",
      "\"abcdeg\"",
      "\"\\u00e9\\n\\\"\"",
      "\"\\ud83d\\ude00\"",
      "\"\xC3\xA9\"",
      "\"\\u0000\"",
      "\"<p style=\\\"text-align: center;\\\"><span style=\\\"font-size: 12px;\\\">x</span></p>\"",
      "\"<span style=\\\"line-height: 2px;\\\">y</span>\"",
      "\"auto\"",
      "\"none\"",
      "null"};
  static const std::vector<std::string> kFlags = {"true", "false", "null"};
  static const std::vector<std::string> kAny = {"null",
                                                "true",
                                                "false",
                                                "0",
                                                "-0",
                                                "3.0",
                                                "12",
                                                "1e2",
                                                "\"5\"",
                                                "\"x\"",
                                                "[]",
                                                "[1]",
                                                "{}",
                                                "{\"a\":[null]}",
                                                "18446744073709551615"};
  switch (kind) {
    case 'n': return kNumbers;
    case 'i': return kIntegers;
    case 's': return kTexts;
    case 'b': return kFlags;
    default: return kAny;
  }
}

struct Key {
  const char* name;
  char kind;  // n decimal, i integer, s text, b flag, a any
};

// A member list under the record's keys with values of their kind (now and
// then of another), in any letter case, some twice, some unknown.
std::string randomMembers(std::mt19937& random, std::initializer_list<Key> keys) {
  std::uniform_int_distribution<int> pick(0, 19);
  std::string out;
  for (const Key& key : keys) {
    for (int repeat = pick(random) == 0 ? 2 : 1; repeat > 0; --repeat) {
      if (pick(random) < 5) continue;
      std::string name = key.name;
      if (pick(random) == 0) name[0] = static_cast<char>(std::toupper(name[0]));
      const auto& values = spellings(pick(random) == 0 ? 'a' : key.kind);
      std::uniform_int_distribution<size_t> value(0, values.size() - 1);
      if (!out.empty()) out += ',';
      out += "\"" + name + "\":" + values[value(random)];
    }
  }
  if (pick(random) == 0) out += std::string(out.empty() ? "" : ",") + "\"unknown\":[1,{\"a\":2}]";
  return out;
}

// `{` members `}` with the fixed members after the random ones.
std::string recordOf(const std::string& members, const std::string& fixed) {
  if (members.empty()) return "{" + fixed + "}";
  return "{" + members + (fixed.empty() ? "" : "," + fixed) + "}";
}

std::string randomObject(std::mt19937& random, int depth) {
  std::uniform_int_distribution<int> pick(0, 9);
  const std::string shape = recordOf(randomMembers(random, {{"strokeWidth", 'n'},
                                                            {"strokeColor", 's'},
                                                            {"fillColor", 's'},
                                                            {"dashStyle", 's'},
                                                            {"tid", 's'},
                                                            {"gradient", 'b'},
                                                            {"dropShadow", 'b'},
                                                            {"state", 'i'},
                                                            {"opacity", 'n'}}),
                                     "");
  const std::string text = recordOf(randomMembers(random, {{"html", 's'},
                                                           {"valign", 's'},
                                                           {"vposition", 's'},
                                                           {"hposition", 's'},
                                                           {"paddingLeft", 'i'},
                                                           {"paddingTop", 'i'},
                                                           {"lineTValue", 'n'},
                                                           {"linePerpValue", 'n'},
                                                           {"overflow", 's'}}),
                                    "");
  const std::string line = recordOf(randomMembers(random, {{"strokeColor", 's'},
                                                           {"startArrow", 'i'},
                                                           {"endArrow", 'i'},
                                                           {"cornerRadius", 'n'},
                                                           {"interpolationType", 's'}}),
                                    "\"controlPath\":[[1,2],[3.5,-4],null]");
  const std::string graphic =
      recordOf(randomMembers(random, {{"type", 's'}}),
               "\"Shape\":" + shape + ",\"Text\":" + text + ",\"Line\":" + line);
  std::string fixed =
      "\"graphic\":" + (pick(random) == 0 ? std::string("null") : graphic) +
      ",\"constraints\":{\"startConstraint\":{\"StartPositionConstraint\":" +
      recordOf(randomMembers(random, {{"nodeId", 'a'}, {"px", 'n'}, {"py", 'n'}}), "") + "}}";
  if (depth < 2) {
    fixed += ",\"children\":[";
    for (int k = pick(random) % 3; k > 0; --k) fixed += randomObject(random, depth + 1) + ",";
    fixed += "null]";
  }
  return recordOf(randomMembers(random, {{"x", 'n'},
                                         {"y", 'n'},
                                         {"id", 'a'},
                                         {"width", 'n'},
                                         {"height", 'n'},
                                         {"rotation", 'n'},
                                         {"uid", 's'},
                                         {"order", 'a'},
                                         {"layerId", 's'}}),
                  fixed);
}

std::string randomDocument(std::mt19937& random) {
  std::uniform_int_distribution<int> pick(0, 9);
  std::string objects = "[";
  for (int k = pick(random) % 4; k > 0; --k) objects += randomObject(random, 0) + ",";
  objects += "null]";
  const std::string layer = recordOf(
      randomMembers(random, {{"guid", 's'}, {"order", 'i'}, {"name", 's'}, {"visible", 'b'}}), "");
  const std::string stage =
      recordOf(randomMembers(
                   random, {{"background", 's'}, {"width", 'n'}, {"height", 'n'}, {"gridOn", 'b'}}),
               "\"objects\":" + objects + ",\"layers\":[" + layer + ",null]");
  const std::string page = recordOf(
      randomMembers(random, {{"id", 's'}, {"title", 's'}, {"index", 'i'}}), "\"scene\":" + stage);
  const std::string resource =
      recordOf(randomMembers(random, {{"id", 'i'}, {"mimeType", 's'}, {"data", 's'}}), "");
  std::string drawing;
  switch (pick(random) % 4) {
    case 0: drawing = "\"stage\":" + stage; break;
    case 1: drawing = "\"pages\":[" + page + ",null]"; break;
    case 2: drawing = "\"stage\":null"; break;
    default: drawing = "\"Stage\":" + stage + ",\"pages\":[" + page + "]";
  }
  return recordOf(randomMembers(random, {{"title", 's'}, {"defaultPage", 's'}}),
                  drawing + ",\"embeddedResources\":{\"resources\":[" + resource + ",null]}");
}

// Byte changes of a valid text: flips, cuts, stray bytes and whole tokens.
std::vector<std::string> mutationsOf(const std::string& text, std::mt19937& random, int count) {
  static const char* const kInserts[] = {"\xFF",         "\xC3", ",",  "]", "}",
                                         "\"",           "\\",   "-0", " ", "\x01",
                                         "\xEF\xBB\xBF", "nul",  "{",  "[", ":"};
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::uniform_int_distribution<size_t> at(0, text.size() - 1);
  std::uniform_int_distribution<size_t> insert(0, std::size(kInserts) - 1);
  std::uniform_int_distribution<int> kind(0, 2);
  for (int n = 0; n < count; ++n) {
    std::string changed = text;
    const size_t where = at(random);
    switch (kind(random)) {
      case 0: changed[where] = static_cast<char>(changed[where] ^ (1 << (where % 8))); break;
      case 1: changed.erase(where, 1 + where % 3); break;
      default: changed.insert(where, kInserts[insert(random)]);
    }
    out.push_back(std::move(changed));
  }
  return out;
}

// --- The comparison ----------------------------------------------------------

struct Tally {
  int fast = 0;  // texts the fast path decoded
  int refused = 0;
};

// The text parsed where it stands, followed by bytes that would change it
// (close a string, lengthen a number) if they were read as part of it.
std::optional<Diagram> decodeInLargerBuffer(const std::string& json) {
  std::string held = json;
  for (int k = 0; k < 32; ++k) held += "\"1";
  return FastDecodeDiagram(std::string_view(held).substr(0, json.size()),
                           held.size() - json.size());
}

void compare(const std::string& json, Tally& tally) {
  const auto slow = DecodeDiagramStepByStep(json);
  const auto fast = FastDecodeDiagram(json);
  const auto chosen = DecodeDiagram(json);
  const auto inPlace = decodeInLargerBuffer(json);
  const auto pointing = FastDecodeDiagram(json, 0, TextLifetime::OutlivesRecords);
  ASSERT_EQ(inPlace.has_value(), fast.has_value());
  ASSERT_EQ(pointing.has_value(), fast.has_value());
  if (fast) {
    EXPECT_EQ(dump(*inPlace), dump(*fast));
    EXPECT_EQ(dump(*pointing), dump(*fast));
  }
  // Shared out over threads, each element of the scenes' objects alone.
  const auto shared = DecodeDiagramOnThreads(json, 0, {3, 1});
  const auto sharedPointing =
      DecodeDiagramOnThreads(json, 0, {3, 1}, TextLifetime::OutlivesRecords);
  ASSERT_EQ(shared.has_value(), fast.has_value());
  ASSERT_EQ(sharedPointing.has_value(), fast.has_value());
  if (fast) {
    EXPECT_EQ(dump(*shared), dump(*fast));
    EXPECT_EQ(dump(*sharedPointing), dump(*fast));
  }
  if (!slow) {
    ++tally.refused;
    EXPECT_FALSE(fast.has_value())
        << "the fast path took a text the decoder refuses: " << slow.error().message;
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error().message, slow.error().message);
    EXPECT_EQ(chosen.error().kind, slow.error().kind);
    return;
  }
  ASSERT_TRUE(chosen.has_value());
  const std::string expected = dump(*slow);
  EXPECT_EQ(dump(*chosen), expected);
  if (fast) {
    ++tally.fast;
    EXPECT_EQ(dump(*fast), expected);
  }
}

TEST(FastDecoder, CorpusDiagramsDecodeTheSameAndTakeTheFastPath) {
  const auto texts = filesIn(WENDLOW_CORPUS_DIR "/gliffy", ".gliffy");
  if (texts.empty()) GTEST_SKIP() << "no corpus at " WENDLOW_CORPUS_DIR;
  Tally tally;
  for (const std::string& text : texts) compare(text, tally);
  EXPECT_EQ(tally.fast, static_cast<int>(texts.size()));
}

TEST(FastDecoder, TestDiagramsDecodeTheSame) {
  const auto texts = filesIn(WENDLOW_TEST_DATA_DIR "/diagrams");
  ASSERT_FALSE(texts.empty());
  Tally tally;
  for (const std::string& text : texts) compare(text, tally);
  EXPECT_GT(tally.fast, 0);
}

TEST(FastDecoder, ConformanceSuiteDecodesOrFailsTheSame) {
  const auto texts = filesIn(WENDLOW_TEST_DATA_DIR "/json-test-suite");
  ASSERT_GT(texts.size(), 300u);
  Tally tally;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    compare(text, tally);
    // As the value of a drawing, too, where the suite's values meet the members.
    compare("{\"stage\":{\"objects\":[{\"x\":" + text + "}]}}", tally);
    compare("{\"stage\":{\"objects\":[{\"order\":" + text + ",\"id\":" + text + "}]}}", tally);
    // And as members no record knows, which are checked without being kept.
    compare("{\"stage\":{},\"ignored\":" + text + "}", tally);
    compare("{\"stage\":{\"objects\":[{\"ignored\":[" + text + "," + text + "]}]}}", tally);
  }
  EXPECT_GT(tally.refused, 0);
}

TEST(FastDecoder, GeneratedDocumentsAndTheirMutationsDecodeTheSame) {
  std::mt19937 random(15);
  Tally tally;
  for (int n = 0; n < 2000; ++n) {
    const std::string document = randomDocument(random);
    SCOPED_TRACE(document);
    compare(document, tally);
    for (const std::string& mutated : mutationsOf(document, random, 5)) compare(mutated, tally);
  }
  // Both sides are exercised: many texts decode fast, many are refused.
  EXPECT_GT(tally.fast, 100);
  EXPECT_GT(tally.refused, 100);
}

// The tokens are found by the best implementation the processor runs, the
// others kept for other processors: each of them that runs here, the
// portable one included, must lead to the same records and refusals.
TEST(FastDecoder, EveryIndexingImplementationDecodesTheSame) {
  std::vector<std::string> texts = filesIn(WENDLOW_CORPUS_DIR "/gliffy", ".gliffy");
  const size_t corpus = texts.size();
  for (std::string& text : filesIn(WENDLOW_TEST_DATA_DIR "/diagrams")) texts.push_back(text);
  for (const std::string& text : filesIn(WENDLOW_TEST_DATA_DIR "/json-test-suite"))
    texts.push_back("{\"stage\":{},\"ignored\":" + text + "}");
  std::mt19937 random(7);
  for (int n = 0; n < 200; ++n) {
    const std::string document = randomDocument(random);
    texts.push_back(document);
    for (std::string& mutated : mutationsOf(document, random, 3)) texts.push_back(mutated);
  }
  struct Restore {
    const simdjson::implementation* active = simdjson::get_active_implementation();
    ~Restore() { simdjson::get_active_implementation() = active; }
  } restore;
  int ran = 0;
  for (const simdjson::implementation* implementation : simdjson::get_available_implementations()) {
    if (!implementation->supported_by_runtime_system()) continue;
    SCOPED_TRACE(implementation->name());
    simdjson::get_active_implementation() = implementation;
    Tally tally;
    for (size_t k = 0; k < texts.size(); ++k) {
      SCOPED_TRACE(texts[k].substr(0, 80));
      compare(texts[k], tally);
      if (k < corpus) {
        EXPECT_EQ(tally.fast, static_cast<int>(k + 1));
      }
    }
    EXPECT_GT(tally.fast, 100);
    EXPECT_GT(tally.refused, 100);
    ++ran;
  }
  EXPECT_GE(ran, 2) << "the portable implementation and at least one other";
}

TEST(FastDecoder, RepeatedMembersOverrideAsTheDecoderDoes) {
  // A later member decodes over an earlier one: records merge, optional
  // records too until a null, a null text keeps the earlier text, a null
  // order empties it, lists start afresh.
  const char* const kTexts[] = {
      R"({"title":"a","title":null,"stage":{}})",
      R"({"stage":{"background":"abcdef","background":null}})",
      R"({"stage":{"width":3},"Stage":{"height":4}})",
      R"({"stage":{"objects":[{"order":5,"order":null},{"order":"x","Order":7}]}})",
      R"({"stage":{"objects":[{"graphic":{"Shape":{"tid":"a"}},"graphic":{"Shape":{"opacity":1}}}]}})",
      R"({"stage":{"objects":[{"graphic":{"type":"Shape","Shape":{"tid":"a"},"shape":null}}]}})",
      R"({"stage":{"objects":[{"graphic":{"Text":{"html":"a"},"Text":{"valign":"top"}}}]}})",
      R"({"stage":{"objects":[{"id":1,"children":[{"id":2}],"children":[{"id":3}]}]}})",
      R"({"stage":{"layers":[{"guid":"a"}],"layers":null,"objects":[{"layerId":"a","layerId":null}]}})",
      R"({"stage":{"objects":[{"graphic":{"Line":{"controlPath":[[1]],"controlPath":[[2,3],null]}}}]}})",
      R"({"pages":[{"id":"p"}],"pages":[null,{"scene":{"objects":[]}}],"defaultPage":"p"})",
  };
  Tally tally;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    compare(text, tally);
  }
  EXPECT_EQ(tally.fast, static_cast<int>(std::size(kTexts)));
}

TEST(FastDecoder, KeepsTheTextsSpellingOfNumbers) {
  // The sign of -0 and the spelling of a number id or order come from the
  // text itself, not from the parsed value.
  const char* const kTexts[] = {
      R"({"stage":{"width":-0}})",
      R"({"stage":{"objects":[{"order":3.0}]}})",
      R"({"stage":{"objects":[{"id":1e2 , "order":-0}]}})",
      R"({"stage":{"objects":[{"id":-0.0E+1,"order":123456789012345678901234}]}})",
      R"({"stage":{"objects":[{"graphic":{"Line":{"controlPath":[[-0,-0.0],[1e-300,-4.9e-324]]}}}]}})",
  };
  Tally tally;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    compare(text, tally);
  }
  EXPECT_EQ(tally.fast, static_cast<int>(std::size(kTexts)));
  auto negativeZero = FastDecodeDiagram(kTexts[0]);
  ASSERT_TRUE(negativeZero.has_value());
  EXPECT_TRUE(std::signbit(negativeZero->stage.Width));
  auto spelled = FastDecodeDiagram(kTexts[3]);
  ASSERT_TRUE(spelled.has_value());
  EXPECT_EQ(spelled->stage.Objects[0]->ID, "-0.0E+1");
  EXPECT_EQ(spelled->stage.Objects[0]->Order.text, "123456789012345678901234");
}

TEST(FastDecoder, ReadsNumbersAsTheReaderDoes) {
  // Long mantissas, halfway cases and the ends of the float range, each
  // rounded once from the text.
  const char* const kNumbers[] = {
      "0.5777777777777777777777777777777777777777777777777777777777777777777777777777777777",
      "9007199254740993",
      "9007199254740993.0000000000000000000001",
      "2.2250738585072011e-308",
      "4.9e-324",
      "1.7976931348623157e308",
      "-0.000000000000000000000000000000000000000000000000000000000000123456789",
      "123456789012345678901234567890e-10",
  };
  Tally tally;
  for (const char* number : kNumbers) {
    const std::string text = std::string(R"({"stage":{"width":)") + number + "}}";
    SCOPED_TRACE(text);
    compare(text, tally);
  }
  EXPECT_EQ(tally.fast, static_cast<int>(std::size(kNumbers)));
}

TEST(FastDecoder, StepsAsideForAnOrderWrittenAsJson) {
  // An order written as an array keeps its JSON text as written, which only
  // the step-by-step decoder holds.
  const char* json = R"({"stage":{"objects":[{"order":[1, 2]}]}})";
  EXPECT_FALSE(FastDecodeDiagram(json).has_value());
  auto decoded = DecodeDiagram(json);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->stage.Objects[0]->Order.text, "[1, 2]");
}

TEST(FastDecoder, StepsAsideForTextsTheReaderRefuses) {
  // What the parser alone would let pass: the ends of the text, and values
  // under keys that no record knows, which it would step over unread.
  const char* const kTexts[] = {
      "\xEF\xBB\xBF{\"stage\":{}}",
      "{\"stage\":{}}}",
      "{\"stage\":{}}]",
      "{\"stage\":{}} x",
      "{\"stage\":{\"objects\":[]}",
      "{\"stage\":{}}\f",
      R"({"stage":{},"x":[1,]})",
      R"({"stage":{},"x":[1 2]})",
      R"({"stage":{},"x":[1}})",
      R"({"stage":{},"x":{"a":1]})",
      R"({"stage":{},"x":{"a" 1}})",
      R"({"stage":{},"x":{"a":1,}})",
      R"({"stage":{},"x":{,}})",
      R"({"stage":{},"x":{1:2}})",
      R"({"stage":{},"x":tru})",
      R"({"stage":{},"x":nulls})",
      R"({"stage":{},"x":01})",
      R"({"stage":{},"x":-})",
      R"({"stage":{},"x":1.})",
      R"({"stage":{},"x":1e})",
      R"({"stage":{},"x":"\q"})",
      R"({"stage":{},"x":"\u12"})",
      R"({"stage":{},"\q":1})",
      R"({"stage":{},"x":{"\u00":1}})",
      "{\"stage\":{},\"x\":\"a\tb\"}",
  };
  Tally tally;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    compare(text, tally);
  }
  EXPECT_EQ(tally.refused, static_cast<int>(std::size(kTexts)));
}

TEST(FastDecoder, TakesEscapedKeysAndStringsAsTheReaderDoes) {
  // Keys match after unescaping, exactly first, then without regard to
  // case, with or without white space before the colon; escaped lone
  // surrogates read as U+FFFD.
  const char* const kTexts[] = {
      "{\"stage\" :{\"width\"\n:3,\"Height\"\t: 4,\"objects\" : [{\"i\\u0064\" :\"a\"}]}}",
      R"({"st\u0061ge":{"\u0077idth":3,"WIDTH":4,"objects":[{"\u0069d":"a\"b"}]}})",
      R"({"stage":{"background":"\ud83d\ude00\ud800x\udc00\ud800\u0041"}})",
      R"({"stage":{"objects":[{"uid":"\/\b\f\n\r\t\\\u0000"}],"unknown\n":"\ud800"}})",
      R"({"stage":{"layers":[{"loc\u212aed":true,"vi\u017fible":true,"NAME":"n","nam":"x"}]}})",
      "{\"stage\":{\"layers\":[{\"loc\xE2\x84\xAA"
      "ed\":true,\"vi\xC5\xBF"
      "ible\":true}]}}",
  };
  Tally tally;
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    compare(text, tally);
  }
  EXPECT_EQ(tally.fast, static_cast<int>(std::size(kTexts)));
}

// An empty text, as an empty upload gives it (no bytes, possibly no
// buffer at all), is refused by the step-by-step decoder's message.
// A text that outlives its records lends them its long plain texts, whether
// it is read where it stands or from a padded copy; a short text, one with
// escapes, or one the decoder rewrites, is the records' own either way.
TEST(FastDecoder, RecordsPointIntoATextThatOutlivesThem) {
  const std::string json =
      R"({"stage":{"objects":[{"id":17,"uid":"com.gliffy.shape.basic.basic_v1.default.rectangle",)"
      R"("tid":"t\u0041b","graphic":{"type":"Shape","Shape":{"strokeColor":"333333"}}}]}})";
  std::string held = json + std::string(64, ' ');
  const std::string_view inPlace = std::string_view(held).substr(0, json.size());
  struct Case {
    const char* name;
    std::string_view text;
    size_t readableAfter;
    TextLifetime lifetime;
    bool points;
  };
  const Case cases[] = {
      {"copied, outliving", json, 0, TextLifetime::OutlivesRecords, true},
      {"in place, outliving", inPlace, 64, TextLifetime::OutlivesRecords, true},
      {"copied, shorter", json, 0, TextLifetime::Shorter, false},
      {"in place, shorter", inPlace, 64, TextLifetime::Shorter, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto inside = [&](std::string_view part) {
      return part.data() >= c.text.data() &&
             part.data() + part.size() <= c.text.data() + c.text.size();
    };
    const auto d = FastDecodeDiagram(c.text, c.readableAfter, c.lifetime);
    ASSERT_TRUE(d.has_value());
    const GliffyObject& o = *d->stage.Objects.at(0);
    EXPECT_EQ(o.ID, "17");
    EXPECT_EQ(o.UID, "com.gliffy.shape.basic.basic_v1.default.rectangle");
    EXPECT_EQ(o.TID, "tAb");
    EXPECT_EQ(o.graphic->Shape()->StrokeColor, "#333333");
    EXPECT_EQ(inside(o.UID), c.points);
    EXPECT_FALSE(inside(o.ID));
    EXPECT_FALSE(inside(o.graphic->Type));
    EXPECT_FALSE(inside(o.TID));
    EXPECT_FALSE(inside(o.graphic->Shape()->StrokeColor));
  }
}

TEST(FastDecoder, EmptyTextLeavesTheFastPath) {
  EXPECT_FALSE(FastDecodeDiagram(std::string_view()).has_value());
  EXPECT_FALSE(FastDecodeDiagram(std::string_view(), 64).has_value());
  auto decoded = DecodeDiagram(std::string_view());
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().message.find("unexpected end of JSON input"), std::string::npos)
      << decoded.error().message;
}

TEST(FastDecoder, DeepDocumentsKeepTheirLimit) {
  // The top object, the stage and the object list, then an object and a
  // children list per level: 4,999 objects make 10,000 levels in all.
  auto nested = [](int objects, const std::string& innermost) {
    std::string open = "{\"stage\":{\"objects\":[";
    std::string close;
    for (int i = 1; i < objects; ++i) {
      open += "{\"children\":[";
      close += "]}";
    }
    return open + innermost + close + "]}}";
  };
  // The fast path takes a thousand levels.
  Tally tally;
  compare(nested(499, "{}"), tally);
  EXPECT_EQ(tally.fast, 1);
  auto deepest = DecodeDiagram(nested(4999, "{}"));
  EXPECT_TRUE(deepest.has_value()) << deepest.error().message;
  const std::string tooDeep = nested(4999, "{\"graphic\":{}}");
  auto slow = DecodeDiagramStepByStep(tooDeep);
  auto chosen = DecodeDiagram(tooDeep);
  ASSERT_FALSE(slow.has_value());
  ASSERT_FALSE(chosen.has_value());
  EXPECT_NE(chosen.error().message.find("exceeded max depth"), std::string::npos);
  EXPECT_EQ(chosen.error().message, slow.error().message);
}

}  // namespace
}  // namespace wendlow
