#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "wendlow/mapping/translation_table.h"

namespace wendlow {

// Where the translation table is read from, relative to the working directory.
inline constexpr std::string_view kTranslationFilePath =
    "java/gliffy/importer/gliffyTranslation.properties";

// Answers which draw.io style belongs to a Gliffy uid or tid. Each conversion
// has its own translator, which either takes the table file's current content
// on its first lookup or answers from a table that was read once and is shared.
class StencilTranslator {
 public:
  StencilTranslator() = default;
  // Reads from another path; for tests.
  explicit StencilTranslator(std::string path) : path_(std::move(path)) {}
  // Answers from a table read beforehand; null behaves like a missing file.
  explicit StencilTranslator(std::shared_ptr<const TranslationTable> shared);

  // The style text for the identifiers, or empty when there is none; it
  // lives as long as the translator.
  std::string_view Translate(std::string_view uid, std::string_view tid);

 private:
  void load();

  std::string path_{kTranslationFilePath};
  std::once_flag once_;
  std::shared_ptr<const TranslationTable> translations_;  // read from path_
  std::shared_ptr<const TranslationTable> shared_;
  bool usesShared_ = false;
};

}  // namespace wendlow
