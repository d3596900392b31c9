#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wendlow {

// The Gliffy-identifier-to-draw.io-style table of one translation file.
// A default-constructed table has no entries at all, not even the built-ins:
// it stands for a file that could not be opened.
class TranslationTable {
 public:
  TranslationTable() = default;

  // Reads the file at `path`; absent when it cannot be opened.
  static std::optional<TranslationTable> Read(const std::string& path);

  // The style text for the identifiers, or empty when there is none; it
  // lives as long as the table.
  std::string_view Lookup(std::string_view uid, std::string_view tid) const;

 private:
  // Lets lookups take a string_view without building a key string.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Table = std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>;

  Table entries_;
};

}  // namespace wendlow
