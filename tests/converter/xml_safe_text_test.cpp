// Characters that XML 1.0 cannot hold never reach the output: whatever text a
// document carries, the mxfile parses, and such characters read as U+FFFD.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/test_support.h"
#include "tests/converter/xml_chars.h"

namespace wendlow {
namespace {

using testing::convertDocument;
using testing::firstNonXmlChar;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// JSON text for every character outside the XML range that a JSON string can
// carry, escaped and raw: C0 controls but tab, LF and CR; U+FFFE; U+FFFF; a
// lone surrogate; two bytes that are not UTF-8.
std::string hostileJsonText() {
  std::string text;
  const char* hex = "0123456789abcdef";
  for (int c = 0; c < 0x20; ++c) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    text += "\\u00";
    text += hex[c >> 4];
    text += hex[c & 15];
  }
  text += "\\ufffe\\uffff\\ud800\xC0\xFF";
  return text;
}

// Offsets of the closing quote of every string value (not key) in a JSON text.
std::vector<size_t> stringValueEnds(std::string_view json) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '"') continue;
    size_t end = i + 1;
    while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    size_t next = json.find_first_not_of(" \t\r\n", end + 1);
    if (next == std::string_view::npos || json[next] != ':') ends.push_back(end);
    i = end;
  }
  return ends;
}

std::string withTextAt(std::string json, size_t at, const std::string& text) {
  return json.insert(at, text);
}

// Empty when the mxfile is well-formed and holds only XML characters.
std::string xmlProblem(const std::string& xml) {
  if (auto bad = firstNonXmlChar(xml))
    return "byte " + std::to_string(*bad) + " is no XML character";
  pugi::xml_document doc;
  auto parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) return std::string("does not parse: ") + parsed.description();
  if (!doc.child("mxfile").child("diagram").child("mxGraphModel").child("root"))
    return "no mxfile/diagram/mxGraphModel/root";
  return {};
}

std::string diagramNameOf(const std::string& xml) {
  const std::string open = "<diagram name=\"";
  size_t start = xml.find(open);
  if (start == std::string::npos) return "(no name) " + xml;
  start += open.size();
  return xml.substr(start, xml.find("\">", start) - start);
}

TEST(XmlSafeText, DiagramNameReplacesEachCharacterXmlCannotHold) {
  struct Case {
    std::string json;  // JSON escape or raw bytes between "a" and "b"
    std::string name;  // the written name
  };
  std::vector<Case> cases;
  const char* hex = "0123456789abcdef";
  for (int c = 0; c < 0x20; ++c) {
    std::string escape = std::string("\\u00") + hex[c >> 4] + hex[c & 15];
    const bool kept = c == '\t' || c == '\n' || c == '\r';
    cases.push_back({escape, kept ? std::string{'a', char(c), 'b'} : std::string("a\uFFFDb")});
  }
  cases.push_back({"\\u007f",
                   "a\x7F"
                   "b"});
  cases.push_back({"\\ufffe", "a\uFFFDb"});
  cases.push_back({"\\uffff", "a\uFFFDb"});
  cases.push_back({"\\ud800", "a\uFFFDb"});
  cases.push_back({"\xC0\xAF", "a\uFFFD\uFFFDb"});
  cases.push_back({"\\u00e9\\u20ac\\ud83d\\ude00\\ufffd", "a\u00E9\u20AC\U0001F600\uFFFDb"});
  cases.push_back({R"(&\"'<>)", "a&amp;&#34;&#39;&lt;&gt;b"});

  for (const Case& c : cases) {
    const std::string text = "a" + c.json + "b";
    for (const std::string& doc : {R"({"stage":{},"title":")" + text + R"("})",
                                   R"({"pages":[{"id":"p","title":")" + text + R"(","scene":{}}]})",
                                   R"({"stage":{},"metadata":{"title":")" + text + R"("}})"}) {
      const std::string xml = convertDocument(doc);
      EXPECT_EQ(diagramNameOf(xml), c.name) << doc;
      EXPECT_EQ(xmlProblem(xml), "") << doc;
    }
  }
}

TEST(XmlSafeText, EveryTextOfTheFixturesTakesHostileCharacters) {
  const std::string hostile = hostileJsonText();
  int replacedInOutput = 0;
  for (const auto& entry : std::filesystem::directory_iterator(WENDLOW_FIXTURES_DIR)) {
    if (entry.path().extension() != ".gliffy") continue;
    const std::string name = entry.path().filename().string();
    const std::string json = testing::readFixture(name);
    const std::vector<size_t> ends = stringValueEnds(json);
    ASSERT_FALSE(ends.empty()) << name;
    // Each string on its own, so that the others keep steering the conversion.
    for (size_t k = 0; k < ends.size(); ++k) {
      for (size_t at : {ends[k], json.rfind('"', ends[k] - 1) + 1}) {
        const std::string xml = convertDocument(withTextAt(json, at, hostile));
        ASSERT_EQ(xml.rfind("error: ", 0), std::string::npos) << name << " string " << k;
        EXPECT_EQ(xmlProblem(xml), "") << name << " string " << k;
        if (xml.find(kReplacement) != std::string::npos) ++replacedInOutput;
      }
    }
  }
  // The sweep reaches the output: titles, names, labels, styles, links, ids.
  EXPECT_GT(replacedInOutput, 100);
}

TEST(XmlSafeText, CorpusWithHostileCharactersInEveryString) {
  const std::filesystem::path dir = WENDLOW_CORPUS_DIR "/gliffy";
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << "corpus of real diagrams missing: " << dir.string();
  const std::string hostile = hostileJsonText();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".gliffy") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string json = text.str();
    std::vector<size_t> ends = stringValueEnds(json);
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) json.insert(*it, hostile);
    const std::string xml = convertDocument(json);
    ASSERT_EQ(xml.rfind("error: ", 0), std::string::npos) << entry.path();
    EXPECT_EQ(xmlProblem(xml), "") << entry.path();
    EXPECT_NE(xml.find(kReplacement), std::string::npos) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace wendlow
