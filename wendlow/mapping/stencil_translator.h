#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wendlow {

// Where the translation table is read from, relative to the working directory.
inline constexpr std::string_view kTranslationFilePath =
    "java/gliffy/importer/gliffyTranslation.properties";

// Answers which draw.io style belongs to a Gliffy uid or tid. Each conversion
// has its own translator, which reads the table file on its first lookup.
class StencilTranslator {
 public:
  StencilTranslator() = default;
  // Reads from another path; for tests.
  explicit StencilTranslator(std::string path) : path_(std::move(path)) {}

  // The style text for the identifiers, or empty when there is none.
  std::string Translate(std::string_view uid, std::string_view tid);

 private:
  // Lets lookups take a string_view without building a key string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Table = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

  void load();

  std::string path_{kTranslationFilePath};
  std::once_flag once_;
  std::optional<Table> translations_;
};

}  // namespace wendlow
