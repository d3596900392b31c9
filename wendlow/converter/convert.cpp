#include <cerrno>
#include <cstring>

#include "wendlow/converter/background_release.h"
#include "wendlow/converter/gliffy_diagram_converter.h"
#include "wendlow/mapping/stencil_translator.h"
#include "wendlow/mapping/translation_file_cache.h"
#include "wendlow/mapping/translation_table.h"
#include "wendlow/wendlow.h"

namespace wendlow {

namespace {

// The table that a conversion without one reads for itself, read once for
// all the pages of a document.
std::shared_ptr<const TranslationTable> tableOf(const ConvertOptions& options) {
  if (options.table) return options.table;
  auto current = CurrentTranslationFile(std::string(kTranslationFilePath));
  return current ? current : NoTranslationTable();
}

// The document that converting `source` with the page at `page` chosen
// reads: the page's scene, moved out of `source`, the embedded resources,
// moved too and to be handed back, and copies of everything that names the
// diagram. A conversion changes only the scene it converts (and the resource
// index it builds), so the scenes of the other pages stay as decoded.
Diagram pageDocument(Diagram& source, size_t page) {
  Diagram d;
  d.records = source.records;
  d.ContentType = source.ContentType;
  d.Version = source.Version;
  d.Title = source.Title;
  d.DefaultPage = source.DefaultPage;
  d.metadata = source.metadata;
  d.embeddedResources = std::move(source.embeddedResources);
  d.Pages.reserve(source.Pages.size());
  for (const GliffyPage& p : source.Pages) d.Pages.push_back({p.ID, p.Title, p.Index, {}});
  d.Pages[page].scene = std::move(source.Pages[page].scene);
  return d;
}

// Every page in the order of `pages`. `first` has converted one of them; the
// others are taken, unconverted, from its document, which is decoded once.
Result<Conversion> convertAllPages(const ConvertOptions& options, GliffyDiagramConverter& first) {
  const auto table = tableOf(options);
  const size_t done = *first.convertedPage();
  Diagram& source = first.gliffyDiagram();
  std::string xml = "<mxfile>";
  for (size_t page = 0; page < first.pageCount(); ++page) {
    std::unique_ptr<GliffyDiagramConverter> other;
    if (page != done) {
      other = NewGliffyDiagramConverter(pageDocument(source, page), table, page);
      source.embeddedResources = std::move(other->gliffyDiagram().embeddedResources);
    }
    if (auto written = (other ? *other : first).AppendDiagramXML(xml); !written)
      return fail(written.error().message, ErrorKind::Writing);
  }
  xml += "</mxfile>";
  return Conversion{std::move(xml), {}};
}

}  // namespace

Result<Conversion> Convert(std::string_view gliffyJson, const ConvertOptions& options) {
  const size_t readable = options.readableAfterText;
  // The records go before this returns (releaseObjects; a converter freed
  // later holds no record that reads the text), so they may point into the
  // caller's text.
  constexpr TextLifetime kLifetime = TextLifetime::OutlivesRecords;
  auto converter = options.table
                       ? NewGliffyDiagramConverter(gliffyJson, options.table, readable, kLifetime)
                       : NewGliffyDiagramConverter(gliffyJson, readable, kLifetime);
  if (!converter) return std::unexpected(converter.error());
  if (options.allPages && (*converter)->convertedPage())
    return convertAllPages(options, **converter);
  (*converter)->releaseObjects();
  auto xml = (*converter)->GraphXML();
  if (!xml) return fail(xml.error().message, ErrorKind::Writing);
  Conversion conversion{std::move(*xml), (*converter)->warning()};
  ReleaseConverter(std::move(*converter));
  return conversion;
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
