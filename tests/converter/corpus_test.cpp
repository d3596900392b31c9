// Every diagram converts into a document that draw.io can open: well-formed
// XML, one cell per id, every reference to an existing cell. The diagrams
// drawn for the tests always run; the corpus of real diagrams runs when it
// is there beside the repository.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wendlow/wendlow.h"

namespace wendlow {
namespace {

std::vector<std::filesystem::path> gliffyFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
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

std::string convertWithoutTable(const std::string& json) {
  ConvertOptions options;
  options.table = NoTranslationTable();
  auto result = Convert(json, options);
  return result ? result->xml : "error: " + result.error().message;
}

// The cells of a converted document, and what it says about them.
struct Document {
  std::string name;
  std::vector<pugi::xml_node> cells;
  std::vector<std::string> problems;
};

Document read(const pugi::xml_document& doc) {
  Document out;
  auto diagram = doc.child("mxfile").child("diagram");
  out.name = diagram.attribute("name").value();
  auto root = diagram.child("mxGraphModel").child("root");
  if (!root) {
    out.problems.push_back("no mxfile/diagram/mxGraphModel/root");
    return out;
  }
  for (auto node : root.children()) {
    if (std::string(node.name()) == "UserObject") node = node.child("mxCell");
    if (std::string(node.name()) != "mxCell") {
      out.problems.push_back(std::string("unexpected element ") + node.name());
      continue;
    }
    out.cells.push_back(node);
  }
  std::set<std::string> ids;
  for (auto cell : out.cells) {
    std::string id = cell.attribute("id").value();
    if (!ids.insert(id).second) out.problems.push_back("duplicate id " + id);
  }
  for (auto cell : out.cells) {
    for (const char* ref : {"parent", "source", "target"}) {
      auto attr = cell.attribute(ref);
      if (attr && !ids.count(attr.value()))
        out.problems.push_back(std::string(ref) + " " + attr.value() + " of cell " +
                               cell.attribute("id").value() + " names no cell");
    }
  }
  return out;
}

// Converts one file and reports every problem of the result as a failure.
Document checkConversion(const std::filesystem::path& file, pugi::xml_document& doc) {
  std::string xml = convertWithoutTable(readFile(file));
  EXPECT_EQ(xml.rfind("<mxfile><diagram name=\"", 0), 0u) << xml.substr(0, 200);
  auto parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    ADD_FAILURE() << "XML does not parse: " << parsed.description();
    return {};
  }
  Document document = read(doc);
  for (const auto& problem : document.problems) ADD_FAILURE() << problem;
  return document;
}

// What a drawn diagram shows, counted from its cells, so that the checks
// above have references, nesting and layers to look at.
struct Shape {
  std::string file;
  std::string title;   // the diagram's name
  int layers = 0;      // cells whose parent is the root cell "0"
  int nested = 0;      // cells inside another object's cell
  int gluedEdges = 0;  // edges with both a source and a target
  int images = 0;      // cells whose style names an image
  int labelled = 0;    // cells with a value, layers aside
  bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << "{" << s.file << ", \"" << s.title << "\", layers " << s.layers << ", nested "
             << s.nested << ", glued edges " << s.gluedEdges << ", images " << s.images
             << ", labelled " << s.labelled << "}";
}

Shape shapeOf(const std::string& file, const Document& document) {
  Shape shape{file, document.name};
  std::set<std::string> layerIds;
  for (auto cell : document.cells)
    if (std::string(cell.attribute("parent").value()) == "0")
      layerIds.insert(cell.attribute("id").value());
  shape.layers = static_cast<int>(layerIds.size());
  for (auto cell : document.cells) {
    std::string parent = cell.attribute("parent").value();
    bool isLayer = parent == "0";
    if (!parent.empty() && !isLayer && !layerIds.count(parent)) ++shape.nested;
    if (cell.attribute("source") && cell.attribute("target")) ++shape.gluedEdges;
    if (std::string(cell.attribute("style").value()).find("image=") != std::string::npos)
      ++shape.images;
    if (!isLayer && !std::string(cell.attribute("value").value()).empty()) ++shape.labelled;
  }
  return shape;
}

TEST(DrawnDiagrams, EachConvertsToAConsistentDocument) {
  const std::filesystem::path dir = WENDLOW_TEST_DATA_DIR "/diagrams";
  const Shape expected[] = {
      {"group-and-glued-lines.gliffy", "Page-1", 1, 3, 1, 0, 0},
      {"images.gliffy", "Page-1", 1, 0, 1, 3, 0},
      {"layers-and-id-clashes.gliffy", "Page-1", 3, 0, 1, 0, 0},
      {"pages-default-page.gliffy", "Second page", 1, 0, 1, 0, 0},
      {"swimlane-pool.gliffy", "Page-1", 1, 2, 0, 0, 1},
      {"text-labels.gliffy", "Text & labels", 1, 1, 1, 0, 3},
  };
  auto files = gliffyFiles(dir);
  ASSERT_EQ(files.size(), std::size(expected)) << "a diagram in " << dir << " has no row here";
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    pugi::xml_document doc;
    Document document = checkConversion(files[i], doc);
    EXPECT_EQ(shapeOf(files[i].filename().string(), document), expected[i]);
  }
}

TEST(Corpus, EveryDiagramConvertsToAConsistentDocument) {
  const std::filesystem::path dir = WENDLOW_CORPUS_DIR "/gliffy";
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << "corpus of real diagrams missing: " << dir.string();
  auto files = gliffyFiles(dir);
  ASSERT_GE(files.size(), 100u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    pugi::xml_document doc;
    checkConversion(file, doc);
  }
}

}  // namespace
}  // namespace wendlow
