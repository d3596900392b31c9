// Every real diagram of the corpus converts into a document that draw.io can
// open: well-formed XML, one cell per id, every reference to an existing cell.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/test_support.h"

namespace wendlow {
namespace {

std::vector<std::filesystem::path> corpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(WENDLOW_CORPUS_DIR "/gliffy"))
    if (entry.path().extension() == ".gliffy") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Checks one converted document; returns the problems found.
std::vector<std::string> problemsOf(const std::string& xml) {
  std::vector<std::string> problems;
  pugi::xml_document doc;
  auto parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) return {std::string("XML does not parse: ") + parsed.description()};
  auto root = doc.child("mxfile").child("diagram").child("mxGraphModel").child("root");
  if (!root) return {"no mxfile/diagram/mxGraphModel/root"};

  std::vector<pugi::xml_node> cells;
  for (auto node : root.children()) {
    if (std::string(node.name()) == "UserObject") node = node.child("mxCell");
    if (std::string(node.name()) != "mxCell") {
      problems.push_back(std::string("unexpected element ") + node.name());
      continue;
    }
    cells.push_back(node);
  }
  std::set<std::string> ids;
  for (auto cell : cells) {
    std::string id = cell.attribute("id").value();
    if (!ids.insert(id).second) problems.push_back("duplicate id " + id);
  }
  for (auto cell : cells) {
    for (const char* ref : {"parent", "source", "target"}) {
      auto attr = cell.attribute(ref);
      if (attr && !ids.count(attr.value()))
        problems.push_back(std::string(ref) + " " + attr.value() + " of cell " +
                           cell.attribute("id").value() + " names no cell");
    }
  }
  return problems;
}

TEST(Corpus, EveryDiagramConvertsToAConsistentDocument) {
  auto files = corpusFiles();
  ASSERT_GE(files.size(), 100u);
  testing::TranslationTableScope noTable(nullptr);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    auto converter = NewGliffyDiagramConverter(readFile(file));
    ASSERT_TRUE(converter) << converter.error().message;
    auto xml = (*converter)->GraphXML();
    ASSERT_TRUE(xml) << xml.error().message;
    EXPECT_EQ(xml->rfind("<mxfile><diagram name=\"", 0), 0u);
    for (const auto& problem : problemsOf(*xml)) ADD_FAILURE() << problem;
  }
}

}  // namespace
}  // namespace wendlow
