#pragma once

// Shared helpers for the conversion tests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/models/gliffy_object.h"

namespace wendlow::testing {

// Runs the enclosed code in a fresh temporary working directory that holds a
// translation table with the given content (no file when `content` is null),
// and returns to the previous directory afterwards.
class TranslationTableScope {
 public:
  explicit TranslationTableScope(const char* content) {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/wendlow-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::current_path(dir_);
    if (content) {
      std::filesystem::create_directories("java/gliffy/importer");
      std::ofstream("java/gliffy/importer/gliffyTranslation.properties") << content;
    }
  }
  ~TranslationTableScope() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TranslationTableScope(const TranslationTableScope&) = delete;
  TranslationTableScope& operator=(const TranslationTableScope&) = delete;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

inline std::unique_ptr<GliffyObject> makeObject(std::string id, std::string uid = "") {
  auto obj = std::make_unique<GliffyObject>();
  obj->ID = std::move(id);
  obj->UID = std::move(uid);
  return obj;
}

// The bytes of a file in tests/converter/fixtures; empty when it is missing.
inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(WENDLOW_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Converts a whole document and returns its mxfile text, or "error: ...".
inline std::string convertDocument(std::string_view json) {
  auto converter = NewGliffyDiagramConverter(json);
  if (!converter) return "error: " + converter.error().message;
  auto xml = (*converter)->GraphXML();
  if (!xml) return "error: " + xml.error().message;
  return *xml;
}

// The text between the first `<root>` and `</root>` of an mxfile text.
inline std::string rootOf(const std::string& xml) {
  auto start = xml.find("<root>");
  auto end = xml.find("</root>");
  if (start == std::string::npos || end == std::string::npos) return xml;
  return xml.substr(start + 6, end - start - 6);
}

}  // namespace wendlow::testing
