#include <cerrno>
#include <cstring>

#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/mapping/translation_table.h"
#include "wendlow/wendlow.h"

namespace wendlow {

namespace {

// The table that a conversion without one reads for itself, read once for
// all the pages of a document.
std::shared_ptr<const TranslationTable> tableOf(const ConvertOptions& options) {
  if (options.table) return options.table;
  auto read = TranslationTable::Read(std::string(kTranslationFilePath));
  return read ? std::make_shared<const TranslationTable>(std::move(*read)) : NoTranslationTable();
}

// Every page in the order of `pages`, each converted from a fresh decode of
// the text, since a conversion changes the document it reads. `first` has
// converted one of the pages already.
Result<Conversion> convertAllPages(std::string_view gliffyJson, const ConvertOptions& options,
                                   GliffyDiagramConverter& first) {
  const auto table = tableOf(options);
  const size_t done = *first.convertedPage();
  std::string xml = "<mxfile>";
  for (size_t page = 0; page < first.pageCount(); ++page) {
    if (page == done) {
      if (auto written = first.AppendDiagramXML(xml); !written)
        return fail(written.error().message, ErrorKind::Writing);
      continue;
    }
    auto converter = NewGliffyDiagramConverter(gliffyJson, table, page);
    if (!converter) return std::unexpected(converter.error());
    if (auto written = (*converter)->AppendDiagramXML(xml); !written)
      return fail(written.error().message, ErrorKind::Writing);
  }
  xml += "</mxfile>";
  return Conversion{std::move(xml), {}};
}

}  // namespace

Result<Conversion> Convert(std::string_view gliffyJson, const ConvertOptions& options) {
  auto converter = options.table ? NewGliffyDiagramConverter(gliffyJson, options.table)
                                 : NewGliffyDiagramConverter(gliffyJson);
  if (!converter) return std::unexpected(converter.error());
  if (options.allPages && (*converter)->convertedPage())
    return convertAllPages(gliffyJson, options, **converter);
  auto xml = (*converter)->GraphXML();
  if (!xml) return fail(xml.error().message, ErrorKind::Writing);
  return Conversion{std::move(*xml), (*converter)->warning()};
}

Result<std::shared_ptr<const TranslationTable>> LoadTranslationTable(const std::string& path) {
  auto table = TranslationTable::Read(path);
  if (!table)
    return fail("cannot read translation table " + path + ": " + std::strerror(errno),
                ErrorKind::File);
  return std::make_shared<const TranslationTable>(std::move(*table));
}

std::shared_ptr<const TranslationTable> NoTranslationTable() {
  return std::make_shared<const TranslationTable>();
}

}  // namespace wendlow
