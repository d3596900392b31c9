#pragma once

// The library's public entry: one call from Gliffy JSON text to draw.io XML.
//
//   auto result = wendlow::Convert(json);
//   if (!result) { /* result.error().message */ }
//   write(result->xml);
//
// A batch reads its translation table once and shares it:
//
//   wendlow::ConvertOptions options;
//   options.table = wendlow::LoadTranslationTable("gliffyTranslation.properties").value();
//   for (...) wendlow::Convert(json, options);

#include <memory>
#include <string>
#include <string_view>

#include "wendlow/base/error.h"

namespace wendlow {

class TranslationTable;

struct ConvertOptions {
  // The table to translate shape identifiers with, read once and shared
  // read-only by any number of conversions, also from several threads.
  // Null: each conversion reads "java/gliffy/importer/gliffyTranslation.properties"
  // relative to the working directory anew, and runs without a table when
  // that file is missing.
  std::shared_ptr<const TranslationTable> table;
  // Convert every page of a document drawn in pages, one diagram per page,
  // instead of the default page alone.
  bool allPages = false;
  // How many bytes past the end of the text may be read, though never
  // written or used: a caller whose text sits in a larger buffer says so,
  // and with 64 or more the text is parsed where it stands instead of in a
  // padded copy of its own.
  size_t readableAfterText = 0;
};

struct Conversion {
  std::string xml;      // the mxfile text
  std::string warning;  // empty, or what the conversion left out
};

// The whole conversion; the error says why the text is not a diagram that
// can be converted.
Result<Conversion> Convert(std::string_view gliffyJson, const ConvertOptions& options = {});

// Reads a translation file once; fails when it cannot be opened.
Result<std::shared_ptr<const TranslationTable>> LoadTranslationTable(const std::string& path);

// A table with no entries at all: every shape falls back to the built-in rules.
std::shared_ptr<const TranslationTable> NoTranslationTable();

}  // namespace wendlow
