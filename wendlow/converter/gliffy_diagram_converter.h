#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wendlow/base/error.h"
#include "wendlow/base/flat_string_map.h"
#include "wendlow/mapping/stencil_translator.h"
#include "wendlow/models/diagram.h"
#include "wendlow/mxgraph/mx_graph.h"

namespace wendlow {

// Turns one Gliffy JSON text into one draw.io mxfile text. Construction does
// the whole conversion; GraphXML writes the result.
class GliffyDiagramConverter {
 public:
  // A converter that has converted nothing yet; NewGliffyDiagramConverter
  // runs the conversion. Also lets a single object be converted on its own.
  // `readableAfterText`: bytes past the end of the text that the decoder
  // may read, never write (see DecodeDiagram).
  explicit GliffyDiagramConverter(std::string_view gliffyDiagramString,
                                  size_t readableAfterText = 0);
  ~GliffyDiagramConverter();
  // The same, translating with a table read beforehand.
  GliffyDiagramConverter(std::string_view gliffyDiagramString,
                         std::shared_ptr<const TranslationTable> table,
                         size_t readableAfterText = 0);

  // The mxfile text: the model inside <mxfile><diagram name="...">.
  Result<std::string> GraphXML();
  // Appends the <diagram> element alone, for a file that holds several.
  Result<void> AppendDiagramXML(std::string& out);

  // The position in `pages` (from 0) of the page whose scene was converted;
  // none for a document drawn on its stage.
  std::optional<size_t> convertedPage() const { return pageIndex_; }
  size_t pageCount() const { return pageCount_; }
  // What the conversion left out ("only page 2 of 3 was converted"), or empty.
  std::string warning() const;

  // What the object conversion reads and changes.
  Diagram& gliffyDiagram() { return gliffyDiagram_; }
  MxGraph& drawioDiagram() { return drawioDiagram_; }
  StencilTranslator& translator() { return translator_; }
  // Frees the decoded records (the objects of every page), which writing
  // the XML does not read, so that they and the XML are not in memory at
  // once. Nothing may look at those objects afterwards.
  void releaseObjects();
  // Keeps an object that the conversion removed from the document alive
  // until the converter is dropped (cells may still point into it). Safe to
  // call from several threads at once.
  void retire(RecordPtr<GliffyObject> object);

 private:
  friend Result<std::unique_ptr<GliffyDiagramConverter>> startConverter(
      std::unique_ptr<GliffyDiagramConverter> converter, std::optional<size_t> page,
      TextLifetime lifetime);
  friend std::unique_ptr<GliffyDiagramConverter> NewGliffyDiagramConverter(
      Diagram diagram, std::shared_ptr<const TranslationTable> table, size_t page);

  Result<void> decode();
  void convert(std::optional<size_t> page);
  void selectPage();
  void reserveObjectIDs();
  void collectLayersAndConvert(std::vector<std::unique_ptr<GliffyLayer>>& layers);
  void convertObjects(std::span<RecordPtr<GliffyObject>> objects);
  void claimObjectIDs();
  void importLayers();
  struct ImportRun;
  void importObjects(std::span<RecordPtr<GliffyObject>> objects);
  void importObject(GliffyObject& obj, GliffyObject* gliffyParent, ImportRun& run) const;
  void addImported(ImportRun& run);
  void routeLines();
  MxCell* getTerminalCell(const GliffyObject& edge, bool start) const;
  struct LineToRoute;
  void connectAndRoute(const LineToRoute& line) const;
  std::string_view terminalID(const MxCell& terminal, const LineToRoute& line) const;
  std::optional<size_t> chosenPageIndex() const;
  const GliffyPage* chosenPage() const;
  std::string diagramName() const;

  std::string_view diagramString_;  // read only while constructing
  size_t readableAfterText_ = 0;
  TextLifetime textLifetime_ = TextLifetime::Shorter;
  Diagram gliffyDiagram_;
  MxGraph drawioDiagram_;
  IdMap<GliffyObject*> vertices_;       // by id; a later object wins
  FlatStringMap<GliffyLayer*> layers_;  // by guid; a later layer wins
  StencilTranslator translator_;
  // An object converted, with what claiming its id reads, found on the
  // thread that converted it: its id, the id's decimalID reading and whether
  // it is a line.
  struct ConvertedObject {
    GliffyObject* object;
    std::string_view id;
    std::optional<uint64_t> number;
    bool line;
  };
  // The objects converted, in the order they were converted (each before
  // its children): a list per run of top-level objects that a thread took.
  std::vector<std::vector<ConvertedObject>> converted_;
  size_t convertedCount_ = 0;
  // A line met by the import, with the length of the cell list once its
  // cell was added. Its terminal cells (or null) are looked up when it is
  // routed.
  struct LineToRoute {
    GliffyObject* line;
    size_t importedAt;
    const std::pmr::memory_resource* memory;  // of the line's cell
  };
  // The cell that an empty node id names (that of the last object without
  // id), which is numbered when the import adds it, and the length of the
  // cell list then; a line imported before names it by no id.
  const MxCell* cellWithoutID_ = nullptr;
  size_t cellWithoutIDImportedAt_ = 0;
  std::vector<LineToRoute> lines_;
  // What importing a run of top-level objects gives, with positions counted
  // from the run's first cell: the cells in list order, those whose id or
  // parent id waits for a number (given in list order once the runs before
  // are added), the lines, and where cellWithoutID_ stands (0: not here).
  struct WaitingCell {
    size_t at;
    bool numbered;        // the cell has no id: it takes the next number
    const MxCell* owner;  // a parent still without its number, or null
  };
  struct ImportRun {
    std::vector<MxCell*> cells;
    std::vector<WaitingCell> waiting;
    std::vector<LineToRoute> lines;
    size_t cellWithoutIDAt = 0;
  };
  std::vector<RecordPtr<GliffyObject>> retired_;
  std::mutex retiredMutex_;  // objects of several threads may be retired at once
  // A page chosen by position instead of by the document's default page.
  std::optional<size_t> pageOverride_;
  // The position of the page whose scene became the stage.
  std::optional<size_t> pageIndex_;
  size_t pageCount_ = 0;
};

// Runs the whole conversion; the error is the decoding error.
// With TextLifetime::OutlivesRecords the text must outlive the converter.
Result<std::unique_ptr<GliffyDiagramConverter>> NewGliffyDiagramConverter(
    std::string_view gliffyDiagramString, size_t readableAfterText = 0,
    TextLifetime lifetime = TextLifetime::Shorter);
Result<std::unique_ptr<GliffyDiagramConverter>> NewGliffyDiagramConverter(
    std::string_view gliffyDiagramString, std::shared_ptr<const TranslationTable> table,
    size_t readableAfterText = 0, TextLifetime lifetime = TextLifetime::Shorter);
// Converts a document decoded beforehand, which the converter takes over and
// changes as it converts, with the page at position `page` of `pages` (from
// 0) chosen in place of the default page.
std::unique_ptr<GliffyDiagramConverter> NewGliffyDiagramConverter(
    Diagram diagram, std::shared_ptr<const TranslationTable> table, size_t page);

// Stable sort of objects by their order texts: objects without an order
// last; both numeric: by value; otherwise bytewise.
void sortObjectsByOrder(std::span<RecordPtr<GliffyObject>> objects);
bool orderLess(const OrderValue& a, const OrderValue& b);

}  // namespace wendlow
