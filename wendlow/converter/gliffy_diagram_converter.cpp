#include "wendlow/converter/gliffy_diagram_converter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory_resource>

#include "wendlow/base/stable_sort.h"
#include "wendlow/base/work_threads.h"
#include "wendlow/converter/object_conversion.h"
#include "wendlow/models/diagram_decoder.h"
#include "wendlow/mxgraph/xml_writer.h"

namespace wendlow {

namespace {

// Whether the object's children are converted as objects of their own. An
// object without children has none to convert, which is asked first: the
// kind tests read the uid, the first touch of it for most objects.
bool collectsChildren(const GliffyObject& obj) {
  if (!obj.hasChildren()) return false;
  return obj.isGroup() || obj.isSelection() || obj.isLine();
}

// Depth first, each object before its children, so that every object is
// converted after the object that contains it. Each object converted is
// appended to `converted`, and its cell carries the object's id, which the
// cell keeps unless another cell claims the id first.
template <class ConvertedList>
void convertTrees(GliffyDiagramConverter& converter, std::span<RecordPtr<GliffyObject>> objects,
                  GliffyObject* parent, MxCellStore& cells, std::string& styleBuffer,
                  ConvertedList& converted) {
  for (auto& objPtr : objects) {
    GliffyObject& obj = *objPtr;
    obj.Parent = parent;
    MxCell* cell = cells.make();
    obj.MxObject = cell;
    convertObjectInto(converter, obj, cell, cells, styleBuffer);
    const std::string_view id = obj.ID;
    converted.push_back({&obj, id, decimalID(id), obj.isLine()});
    obj.MxObject->ID = id;
    if (collectsChildren(obj))
      convertTrees(converter, obj.Children, &obj, cells, styleBuffer, converted);
  }
}

// Measured on the generated 24 MiB document: the whole conversion step (the
// trees, the lines' routes and what stays on one thread) took 33-42 ms with
// one thread, 23 ms with four and 20-24 ms with eight. Below a few thousand
// objects the threads' start costs more than it saves.
constexpr size_t kSmallestSplitObjects = 4096;
constexpr size_t kObjectsPerThread = 2048;
constexpr unsigned kMostThreads = 8;
// Top-level objects that a thread takes at a time.
constexpr size_t kObjectsPerTake = 64;
// Top-level objects imported into one list.
constexpr size_t kObjectsPerImportRun = 256;

unsigned conversionThreadsFor(size_t objects) {
  if (objects < kSmallestSplitObjects) return 1;
  return ThreadsFor(objects, kObjectsPerThread, kMostThreads);
}

// The node id that a line's start or end is glued to, or null.
const RecordText* gluedNodeID(const GliffyObject& line, bool start) {
  const Constraints* constraints = line.GetConstraints();
  if (constraints == nullptr) return nullptr;
  const Constraint* constraint =
      start ? constraints->StartConstraint.get() : constraints->EndConstraint.get();
  if (constraint == nullptr) return nullptr;
  const ConstraintData* data =
      start ? constraint->StartPositionConstraint.get() : constraint->EndPositionConstraint.get();
  return data != nullptr ? &data->NodeID : nullptr;
}

// The lines ordered by the store their cells are in, the store met first
// first, and the lines of one store in the order met. There are a few
// stores, one per converting thread.
template <class Line>
std::vector<Line> groupByMemory(const std::vector<Line>& lines) {
  std::vector<const std::pmr::memory_resource*> memories;
  std::vector<size_t> counts;
  std::vector<uint32_t> groupOf(lines.size());
  size_t last = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::pmr::memory_resource* memory = lines[i].memory;
    if (memories.empty() || memories[last] != memory) {
      last = std::find(memories.begin(), memories.end(), memory) - memories.begin();
      if (last == memories.size()) {
        memories.push_back(memory);
        counts.push_back(0);
      }
    }
    groupOf[i] = static_cast<uint32_t>(last);
    ++counts[last];
  }
  std::vector<size_t> next(counts.size());
  for (size_t g = 1; g < counts.size(); ++g) next[g] = next[g - 1] + counts[g - 1];
  std::vector<Line> grouped(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) grouped[next[groupOf[i]]++] = lines[i];
  return grouped;
}

// The diagram name inside a double-quoted attribute, escaped for HTML; a
// character that XML cannot hold becomes U+FFFD so the file stays well-formed.
void appendEscapedName(std::string& out, std::string_view name) {
  appendEscapedDiagramName(out, name);
}

}  // namespace

GliffyDiagramConverter::GliffyDiagramConverter(std::string_view gliffyDiagramString,
                                               size_t readableAfterText)
    : diagramString_(gliffyDiagramString), readableAfterText_(readableAfterText) {}

GliffyDiagramConverter::GliffyDiagramConverter(std::string_view gliffyDiagramString,
                                               std::shared_ptr<const TranslationTable> table,
                                               size_t readableAfterText)
    : diagramString_(gliffyDiagramString),
      readableAfterText_(readableAfterText),
      translator_(std::move(table)) {}

Result<std::unique_ptr<GliffyDiagramConverter>> startConverter(
    std::unique_ptr<GliffyDiagramConverter> converter, std::optional<size_t> page,
    TextLifetime lifetime) {
  converter->textLifetime_ = lifetime;
  if (auto decoded = converter->decode(); !decoded) return std::unexpected(decoded.error());
  converter->convert(page);
  return converter;
}

Result<std::unique_ptr<GliffyDiagramConverter>> NewGliffyDiagramConverter(
    std::string_view gliffyDiagramString, size_t readableAfterText, TextLifetime lifetime) {
  return startConverter(
      std::make_unique<GliffyDiagramConverter>(gliffyDiagramString, readableAfterText),
      std::nullopt, lifetime);
}

Result<std::unique_ptr<GliffyDiagramConverter>> NewGliffyDiagramConverter(
    std::string_view gliffyDiagramString, std::shared_ptr<const TranslationTable> table,
    size_t readableAfterText, TextLifetime lifetime) {
  return startConverter(std::make_unique<GliffyDiagramConverter>(
                            gliffyDiagramString, std::move(table), readableAfterText),
                        std::nullopt, lifetime);
}

std::unique_ptr<GliffyDiagramConverter> NewGliffyDiagramConverter(
    Diagram diagram, std::shared_ptr<const TranslationTable> table, size_t page) {
  auto converter = std::make_unique<GliffyDiagramConverter>(std::string_view(), std::move(table));
  converter->gliffyDiagram_ = std::move(diagram);
  converter->convert(page);
  return converter;
}

// The cells go in the order they were made, a slice per object of the
// drawing, which keeps the system allocator's work of merging freed
// neighbours local. Decoded objects free nothing here (they go with their
// arena in one step); objects built by hand go alongside their cells.
GliffyDiagramConverter::~GliffyDiagramConverter() {
  auto& objects = gliffyDiagram_.stage.Objects;
  const size_t n = objects.size();
  for (size_t i = 0; i < n; ++i) {
    objects[i].reset();
    drawioDiagram_.ReleaseCells(static_cast<double>(i + 1) / static_cast<double>(n));
  }
}

void GliffyDiagramConverter::releaseObjects() {
  std::vector<RecordPtr<GliffyObject>>().swap(gliffyDiagram_.stage.Objects);
  std::vector<RecordPtr<GliffyObject>>().swap(retired_);
  vertices_ = {};
  for (GliffyPage& page : gliffyDiagram_.Pages)
    std::vector<RecordPtr<GliffyObject>>().swap(page.scene.Objects);
  gliffyDiagram_.records.reset();
}

void GliffyDiagramConverter::retire(RecordPtr<GliffyObject> object) {
  const std::lock_guard lock(retiredMutex_);
  retired_.push_back(std::move(object));
}

Result<void> GliffyDiagramConverter::decode() {
  auto decoded = DecodeDiagram(diagramString_, readableAfterText_, textLifetime_);
  if (!decoded) return std::unexpected(decoded.error());
  gliffyDiagram_ = std::move(*decoded);
  diagramString_ = {};  // the text is not needed once decoded
  return {};
}

void GliffyDiagramConverter::convert(std::optional<size_t> page) {
  pageOverride_ = page;
  pageCount_ = gliffyDiagram_.Pages.size();

  selectPage();
  Stage& stage = gliffyDiagram_.stage;
  // Converting reads no id and no layer, so the objects convert first and
  // the ids are reserved and claimed over the list of what was converted.
  convertObjects(stage.Objects);
  reserveObjectIDs();
  collectLayersAndConvert(stage.Layers);
  claimObjectIDs();
  std::vector<std::vector<ConvertedObject>>().swap(converted_);
  sortObjectsByOrder(stage.Objects);
  importLayers();
  // Every converted object's cell and every layer's is added by the import.
  drawioDiagram_.Model.Cells.reserve(drawioDiagram_.Model.Cells.size() + convertedCount_);
  if (GliffyObject* const* found = vertices_.find(""); found != nullptr)
    cellWithoutID_ = (*found)->MxObject;
  importObjects(stage.Objects);
  routeLines();
  drawioDiagram_.NormalizeOrigin();
}

// The page named by the default page, else the first; none without pages.
std::optional<size_t> GliffyDiagramConverter::chosenPageIndex() const {
  const auto& pages = gliffyDiagram_.Pages;
  if (pages.empty()) return std::nullopt;
  if (pageOverride_ && *pageOverride_ < pages.size()) return *pageOverride_;
  const std::string& wanted = gliffyDiagram_.DefaultPage;
  if (!wanted.empty()) {
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].ID == wanted) return i;
  }
  return 0;
}

const GliffyPage* GliffyDiagramConverter::chosenPage() const {
  auto index = chosenPageIndex();
  return index ? &gliffyDiagram_.Pages[*index] : nullptr;
}

// A document that keeps its drawing in pages has an empty stage: the chosen
// page's scene becomes the stage, whole.
void GliffyDiagramConverter::selectPage() {
  if (!gliffyDiagram_.stage.Objects.empty()) return;
  pageIndex_ = chosenPageIndex();
  if (!pageIndex_) return;
  gliffyDiagram_.stage = std::move(gliffyDiagram_.Pages[*pageIndex_].scene);
}

std::string GliffyDiagramConverter::warning() const {
  if (!pageIndex_ || pageCount_ < 2) return {};
  return "only page " + std::to_string(*pageIndex_ + 1) + " of " + std::to_string(pageCount_) +
         " was converted";
}

// Generated ids skip every id that an object will claim, so that a numbered
// cell never takes the id of an object converted later.
void GliffyDiagramConverter::reserveObjectIDs() {
  // Mostly an object's id, claimed where it was reserved; the table of ids
  // lasts as long as the graph, so it is sized for no more.
  drawioDiagram_.ExpectIDs(convertedCount_);
  size_t vertices = 0;
  for (const auto& run : converted_) {
    for (const ConvertedObject& converted : run) {
      if (!converted.id.empty()) drawioDiagram_.ReserveID(converted.id, converted.number);
      vertices += !converted.line;
    }
  }
  vertices_.reserveNumbers(vertices);
}

// The first layer takes the default layer cell "1"; later layers get cells
// numbered in document order. They are placed in the cell list on import.
void GliffyDiagramConverter::collectLayersAndConvert(
    std::vector<std::unique_ptr<GliffyLayer>>& layers) {
  for (size_t i = 0; i < layers.size(); ++i) {
    GliffyLayer& layer = *layers[i];
    MxCell* cell;
    if (i == 0) {
      cell = drawioDiagram_.Model.Cells[1];
    } else {
      cell = drawioDiagram_.NewCell();
      cell->ID = drawioDiagram_.NextID();
      cell->Parent = drawioDiagram_.root()->ID;
    }
    cell->Value = layer.Name;
    if (layer.Locked) cell->Style = joinStyle({cell->Style, "locked=1"});
    if (!layer.Visible) cell->Style = joinStyle({cell->Style, "visible=0"});
    layer.MxObject = cell;
    *layers_.insert(layer.GUID).first = &layer;
    if (i == 0) drawioDiagram_.SetDefaultParent(cell);
  }
}

// The trees of the stage's objects convert each on its own: on several
// threads when there are many, each taking the next few trees in turn.
void GliffyDiagramConverter::convertObjects(std::span<RecordPtr<GliffyObject>> objects) {
  const unsigned threads = conversionThreadsFor(objects.size());
  if (threads <= 1) {
    std::string styleBuffer;
    converted_.resize(1);
    converted_[0].reserve(objects.size());
    convertTrees(*this, objects, nullptr, drawioDiagram_.Cells(), styleBuffer, converted_[0]);
    convertedCount_ = converted_[0].size();
    return;
  }
  // The resource index is built on the first lookup; built now, the threads
  // only read it.
  gliffyDiagram_.embeddedResources.Get(0);
  const std::span<MxCellStore> stores = drawioDiagram_.AddCellStores(threads);
  std::atomic<size_t> nextStore{0};
  std::atomic<size_t> nextTake{0};
  converted_.resize((objects.size() + kObjectsPerTake - 1) / kObjectsPerTake);
  std::atomic<size_t> convertedCount{0};
  RunOnThreads(threads - 1, [&] {
    MxCellStore& cells = stores[nextStore.fetch_add(1)];
    std::string styleBuffer;
    size_t count = 0;
    for (;;) {
      const size_t from = nextTake.fetch_add(kObjectsPerTake);
      if (from >= objects.size()) break;
      const size_t taken = std::min(kObjectsPerTake, objects.size() - from);
      std::vector<ConvertedObject>& converted = converted_[from / kObjectsPerTake];
      converted.reserve(taken);
      convertTrees(*this, objects.subspan(from, taken), nullptr, cells, styleBuffer, converted);
      count += converted.size();
    }
    convertedCount.fetch_add(count);
  });
  convertedCount_ = convertedCount.load();
}

// In the order the objects were converted (depth first): ids are claimed
// first come, first served, and a later object wins a vertex id.
void GliffyDiagramConverter::claimObjectIDs() {
  for (const auto& run : converted_) {
    for (const ConvertedObject& c : run) {
      // An id taken already (an empty one is numbered when its cell is added).
      if (!drawioDiagram_.ClaimID(c.id, c.number)) c.object->MxObject->ID = drawioDiagram_.NextID();
      if (!c.line)
        *(c.number ? vertices_.insertNumber(*c.number) : vertices_.insert(c.id)).first = c.object;
    }
  }
}

// Every layer cell stands once in the cell list, right after the root, in
// ascending layer order; the lowest layer receives objects without a layer.
void GliffyDiagramConverter::importLayers() {
  auto& layers = gliffyDiagram_.stage.Layers;
  if (layers.empty()) return;
  stableSort(layers, [](const std::unique_ptr<GliffyLayer>& a,
                        const std::unique_ptr<GliffyLayer>& b) { return a->Order < b->Order; });
  auto& cells = drawioDiagram_.Model.Cells;
  cells.resize(1);  // keep the root
  for (size_t i = 0; i < layers.size(); ++i) {
    MxCell* cell = layers[i]->MxObject;
    drawioDiagram_.AddClaimedCell(cell, drawioDiagram_.root());
    if (i == 0) drawioDiagram_.SetDefaultParent(cell);
  }
}

// The trees of many top-level objects import on several threads, a run of
// trees at a time, each into a list of its own; the lists are then added in
// order, and the cells without id numbered in list order as they are added.
void GliffyDiagramConverter::importObjects(std::span<RecordPtr<GliffyObject>> objects) {
  const unsigned threads = conversionThreadsFor(objects.size());
  if (threads <= 1) {
    ImportRun run;
    run.cells.reserve(convertedCount_);
    for (auto& obj : objects) importObject(*obj, obj->Parent, run);
    addImported(run);
    return;
  }
  std::vector<ImportRun> runs((objects.size() + kObjectsPerImportRun - 1) / kObjectsPerImportRun);
  std::atomic<size_t> nextRun{0};
  RunOnThreads(threads - 1, [&] {
    for (size_t r; (r = nextRun.fetch_add(1)) < runs.size();) {
      const size_t from = r * kObjectsPerImportRun;
      const size_t to = std::min(objects.size(), from + kObjectsPerImportRun);
      for (size_t i = from; i < to; ++i) importObject(*objects[i], objects[i]->Parent, runs[r]);
    }
  });
  for (ImportRun& run : runs) addImported(run);
}

// Reads the converter's layers and the graph's default parent, changes only
// the object's own tree and cells, and numbers nothing.
void GliffyDiagramConverter::importObject(GliffyObject& obj, GliffyObject* gliffyParent,
                                          ImportRun& run) const {
  const MxCell* parentCell = nullptr;
  if (gliffyParent != nullptr && gliffyParent->MxObject) {
    parentCell = gliffyParent->MxObject;
  } else if (obj.LayerID) {
    if (GliffyLayer* const* layer = layers_.find(*obj.LayerID)) parentCell = (*layer)->MxObject;
  }
  // Every object's cell claimed its id when it was made, or is numbered when
  // added to the graph's list; so is a parent without id, before its children.
  if (MxCell* cell = obj.MxObject) {
    const MxCell* owner = parentCell != nullptr ? parentCell : drawioDiagram_.defaultParent();
    WaitingCell waiting{run.cells.size(), cell->ID.empty(), nullptr};
    run.cells.push_back(cell);
    // The default parent is always set, but a caller may have replaced it with null.
    if (owner == nullptr) {
      cell->Parent.clear();
    } else if (owner->ID.empty()) {
      waiting.owner = owner;
    } else {
      cell->Parent = owner->ID;
    }
    if (waiting.numbered || waiting.owner != nullptr) run.waiting.push_back(waiting);
    if (cell == cellWithoutID_) run.cellWithoutIDAt = run.cells.size();
  }

  if (obj.hasChildren()) {
    if (obj.isSwimlane()) {
      // Lanes keep their stored order; a rotated swimlane lists them backwards.
      if (obj.Rotation != 0) std::reverse(obj.Children.begin(), obj.Children.end());
    } else {
      sortObjectsByOrder(obj.Children);
    }
    for (auto& child : obj.Children) importObject(*child, &obj, run);
  }

  if (obj.MxObject && obj.isLine())
    run.lines.push_back({&obj, run.cells.size(), obj.MxObject->Style.memory()});
}

void GliffyDiagramConverter::addImported(ImportRun& run) {
  auto& list = drawioDiagram_.Model.Cells;
  const size_t first = list.size();
  for (const WaitingCell& waiting : run.waiting) {
    MxCell& cell = *run.cells[waiting.at];
    if (waiting.numbered) cell.ID = drawioDiagram_.NextID();
    if (waiting.owner != nullptr) cell.Parent = waiting.owner->ID;
  }
  list.insert(list.end(), run.cells.begin(), run.cells.end());
  for (LineToRoute& line : run.lines) {
    line.importedAt += first;
    lines_.push_back(line);
  }
  if (run.cellWithoutIDAt != 0) cellWithoutIDImportedAt_ = first + run.cellWithoutIDAt;
}

// The id that names a line's terminal: the one it had when the line was
// imported.
std::string_view GliffyDiagramConverter::terminalID(const MxCell& terminal,
                                                    const LineToRoute& line) const {
  if (&terminal == cellWithoutID_ && cellWithoutIDImportedAt_ > line.importedAt) return {};
  return terminal.ID;
}

void GliffyDiagramConverter::connectAndRoute(const LineToRoute& line) const {
  GliffyObject& obj = *line.line;
  const MxCell* start = getTerminalCell(obj, true);
  const MxCell* end = getTerminalCell(obj, false);
  if (start) obj.MxObject->Source = terminalID(*start, line);
  if (end) obj.MxObject->Target = terminalID(*end, line);
  setWaypoints(obj, start, end);
}

// A line's route changes only the line's own cell and reads only its
// terminals' ids and styles, which are final once the import is done
// (terminals are never lines), so the lines are connected and routed after
// the import. Many go on several threads, the lines of one cell store all on
// one: a store's own memory serves one thread at a time.
void GliffyDiagramConverter::routeLines() {
  std::vector<std::span<const LineToRoute>> groups;
  std::vector<LineToRoute> grouped;
  if (conversionThreadsFor(lines_.size()) > 1) {
    grouped = groupByMemory(lines_);
    for (size_t from = 0, to = 0; from < grouped.size(); from = to) {
      while (to < grouped.size() && grouped[to].memory == grouped[from].memory) ++to;
      groups.emplace_back(grouped.data() + from, to - from);
    }
  } else {
    groups.emplace_back(lines_);
  }
  std::atomic<size_t> nextGroup{0};
  auto route = [&] {
    for (size_t g; (g = nextGroup.fetch_add(1)) < groups.size();) {
      for (const LineToRoute& line : groups[g]) connectAndRoute(line);
    }
  };
  if (groups.size() > 1) {
    RunOnThreads(static_cast<unsigned>(groups.size() - 1), route);
  } else {
    route();
  }
  std::vector<LineToRoute>().swap(lines_);
}

MxCell* GliffyDiagramConverter::getTerminalCell(const GliffyObject& edge, bool start) const {
  const RecordText* node = gluedNodeID(edge, start);
  if (node == nullptr) return nullptr;
  GliffyObject* const* found = vertices_.find(*node);
  return found != nullptr ? (*found)->MxObject : nullptr;
}

std::string GliffyDiagramConverter::diagramName() const {
  if (!gliffyDiagram_.Title.empty()) return gliffyDiagram_.Title;
  if (const GliffyPage* page = chosenPage(); page != nullptr && !page->Title.empty())
    return page->Title;
  if (!gliffyDiagram_.metadata.Title.empty()) return gliffyDiagram_.metadata.Title;
  return "Page-1";
}

Result<std::string> GliffyDiagramConverter::GraphXML() {
  std::string out = "<mxfile>";
  if (auto diagram = AppendDiagramXML(out); !diagram) return std::unexpected(diagram.error());
  out += "</mxfile>";
  return out;
}

Result<void> GliffyDiagramConverter::AppendDiagramXML(std::string& out) {
  const Stage& stage = gliffyDiagram_.stage;
  const double width = stage.Width == 0 ? 1200 : stage.Width;
  const double height = stage.Height == 0 ? 900 : stage.Height;
  const std::string name = diagramName();
  out += "<diagram name=\"";
  appendEscapedName(out, name);
  out += "\">";
  // The model is written in place; room is left for the closing tags.
  constexpr size_t kClosing = std::string_view("</diagram></mxfile>").size();
  auto model = drawioDiagram_.AppendXML(out, kClosing, "default-style2", stage.Background,
                                        stage.GridOn, stage.DrawingGuidesOn, width, height);
  if (!model) return std::unexpected(model.error());
  out += "</diagram>";
  return {};
}

}  // namespace wendlow
