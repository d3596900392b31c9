#include <cerrno>
#include <cstring>

#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/mapping/translation_table.h"
#include "wendlow/wendlow.h"

namespace wendlow {

Result<Conversion> Convert(std::string_view gliffyJson, const ConvertOptions& options) {
  auto converter = options.table ? NewGliffyDiagramConverter(gliffyJson, options.table)
                                 : NewGliffyDiagramConverter(gliffyJson);
  if (!converter) return std::unexpected(converter.error());
  auto xml = (*converter)->GraphXML();
  if (!xml) return fail(xml.error().message, ErrorKind::Writing);
  return Conversion{std::move(*xml), {}};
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
