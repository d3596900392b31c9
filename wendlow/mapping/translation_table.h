#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wendlow/base/flat_string_map.h"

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
  // Sets the value of `key`; a later call for the same key wins.
  void set(std::string_view key, std::string_view value);
  // The position of the key's value in values_, or null.
  const size_t* find(std::string_view key) const { return positions_.find(key); }

  // Every lookup of a conversion asks it (one or two per object): one flat
  // slot array, no node to follow.
  FlatStringMap<size_t> positions_;
  std::vector<std::string> values_;
};

}  // namespace wendlow
