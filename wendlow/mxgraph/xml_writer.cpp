#include "wendlow/mxgraph/xml_writer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "wendlow/base/work_threads.h"
#include "wendlow/mxgraph/pieces_in_place.h"
#include "wendlow/mxgraph/xml_text.h"

namespace wendlow {

namespace {

// Room for a number in the fixed form (the largest double has 309 digits)
// and in the shortest form.
constexpr size_t kFixedBound = XmlText::kNumberBound;
constexpr size_t kShortestBound = 32;
// Room for the names, quotes and tags around the values of one element.
constexpr size_t kTagsBound = 256;

constexpr size_t escapedBound(std::string_view value) {
  return XmlText::escapedBound(value.size());
}

void putAttribute(XmlText& text, std::string_view nameAndQuote, std::string_view value) {
  text.put(nameAndQuote);
  text.putEscaped(value);
  text.put('"');
}

void putNonEmptyAttribute(XmlText& text, std::string_view nameAndQuote, std::string_view value) {
  if (!value.empty()) putAttribute(text, nameAndQuote, value);
}

void putIntAttribute(XmlText& text, std::string_view nameAndQuote, int64_t value) {
  if (value == 0) return;
  text.put(nameAndQuote);
  text.putInt(value);
  text.put('"');
}

// Geometry numbers: four decimals.
void putGeometryNumber(XmlText& text, std::string_view nameAndQuote, double value) {
  if (value == 0) return;
  text.put(nameAndQuote);
  text.putFixed(value);
  text.put('"');
}

// Point numbers: shortest text that reads back to the same double.
void putPointNumber(XmlText& text, std::string_view nameAndQuote, double value) {
  if (value == 0) return;
  text.put(nameAndQuote);
  text.putShortest(value);
  text.put('"');
}

size_t pointBound(std::string_view as) { return 64 + 2 * kShortestBound + escapedBound(as); }

void putPoint(XmlText& text, const MxPoint& point, std::string_view as) {
  text.put("<mxPoint");
  putPointNumber(text, " x=\"", point.X);
  putPointNumber(text, " y=\"", point.Y);
  putNonEmptyAttribute(text, " as=\"", as);
  text.put("></mxPoint>");
}

std::string_view sourceAs(const MxPoint& p) { return p.As.empty() ? "sourcePoint" : p.As; }
std::string_view targetAs(const MxPoint& p) { return p.As.empty() ? "targetPoint" : p.As; }
std::string_view geometryAs(const MxGeometry& geo) { return geo.As.empty() ? "geometry" : geo.As; }
std::string_view arrayAs(const MxPointArray& array) {
  return array.As.empty() ? "points" : array.As;
}

size_t geometryBound(const MxGeometry& geo) {
  size_t bound = kTagsBound + escapedBound(geometryAs(geo)) + 4 * kFixedBound;
  if (geo.Points) {
    bound += kTagsBound + escapedBound(arrayAs(*geo.Points));
    for (const auto& point : geo.Points->Points) {
      if (point) bound += pointBound(point->As);
    }
  }
  if (geo.SourcePoint) bound += pointBound(sourceAs(*geo.SourcePoint));
  if (geo.TargetPoint) bound += pointBound(targetAs(*geo.TargetPoint));
  return bound;
}

void putGeometry(XmlText& text, const MxGeometry& geo) {
  text.put("<mxGeometry");
  putAttribute(text, " as=\"", geometryAs(geo));
  putGeometryNumber(text, " x=\"", geo.X);
  putGeometryNumber(text, " y=\"", geo.Y);
  putGeometryNumber(text, " width=\"", geo.Width);
  putGeometryNumber(text, " height=\"", geo.Height);
  putIntAttribute(text, " relative=\"", geo.Relative);
  text.put('>');
  // An array with entries is written even when none of them is present.
  if (geo.Points && !geo.Points->Points.empty()) {
    text.put("<Array");
    putAttribute(text, " as=\"", arrayAs(*geo.Points));
    text.put('>');
    for (const auto& point : geo.Points->Points) {
      if (point) putPoint(text, *point, point->As);
    }
    text.put("</Array>");
  }
  if (geo.SourcePoint) putPoint(text, *geo.SourcePoint, sourceAs(*geo.SourcePoint));
  if (geo.TargetPoint) putPoint(text, *geo.TargetPoint, targetAs(*geo.TargetPoint));
  text.put("</mxGeometry>");
}

// The most that putCell can write for the cell. Kept inline in the loops
// over the cells, where it is asked for every cell: as a call of its own it
// made a model of a thousand cells a tenth slower to write.
[[gnu::always_inline]] inline size_t cellBound(const MxCell& cell) {
  size_t bound = 2 * kTagsBound + escapedBound(cell.ID) + escapedBound(cell.Value) +
                 escapedBound(cell.Style) + escapedBound(cell.Parent) + escapedBound(cell.Source) +
                 escapedBound(cell.Target);
  if (cell.Geometry) bound += geometryBound(*cell.Geometry);
  if (cell.userObject) {
    const UserObject& user = *cell.userObject;
    bound += kTagsBound + escapedBound(user.Label) + escapedBound(user.Link) +
             escapedBound(user.Tooltip);
  }
  return bound;
}

void putCellElement(XmlText& text, const MxCell& cell) {
  text.put("<mxCell");
  putAttribute(text, " id=\"", cell.ID);
  putNonEmptyAttribute(text, " value=\"", cell.Value);
  putNonEmptyAttribute(text, " style=\"", cell.Style);
  if (cell.Vertex) text.put(" vertex=\"1\"");
  if (cell.Edge) text.put(" edge=\"1\"");
  putNonEmptyAttribute(text, " parent=\"", cell.Parent);
  putNonEmptyAttribute(text, " source=\"", cell.Source);
  putNonEmptyAttribute(text, " target=\"", cell.Target);
  text.put('>');
  if (cell.Geometry) putGeometry(text, *cell.Geometry);
  text.put("</mxCell>");
}

void putCell(XmlText& text, const MxCell& cell) {
  if (!cell.userObject) {
    putCellElement(text, cell);
    return;
  }
  const UserObject& user = *cell.userObject;
  text.put("<UserObject");
  putNonEmptyAttribute(text, " label=\"", user.Label);
  putNonEmptyAttribute(text, " link=\"", user.Link);
  putNonEmptyAttribute(text, " tooltip=\"", user.Tooltip);
  text.put('>');
  putCellElement(text, cell);
  text.put("</UserObject>");
}

size_t modelHeadBound(const MxGraphModel& model) {
  return 2 * kTagsBound + 15 * 24 + escapedBound(model.Style) + escapedBound(model.Background);
}

void putModelHead(XmlText& text, const MxGraphModel& model) {
  text.put("<mxGraphModel");
  putNonEmptyAttribute(text, " style=\"", model.Style);
  putNonEmptyAttribute(text, " background=\"", model.Background);
  putIntAttribute(text, " grid=\"", model.Grid);
  putIntAttribute(text, " gridSize=\"", model.GridSize);
  putIntAttribute(text, " guides=\"", model.Guides);
  putIntAttribute(text, " dx=\"", model.Dx);
  putIntAttribute(text, " dy=\"", model.Dy);
  putIntAttribute(text, " connect=\"", model.Connect);
  putIntAttribute(text, " arrows=\"", model.Arrows);
  putIntAttribute(text, " fold=\"", model.Fold);
  putIntAttribute(text, " page=\"", model.Page);
  putIntAttribute(text, " pageScale=\"", model.PageScale);
  putIntAttribute(text, " pageWidth=\"", model.PageWidth);
  putIntAttribute(text, " pageHeight=\"", model.PageHeight);
  putIntAttribute(text, " tooltips=\"", model.Tooltips);
  putIntAttribute(text, " math=\"", model.Math);
  putIntAttribute(text, " shadow=\"", model.Shadow);
  text.put("><root>");
}

// Writes at most `bound` bytes through `put` at the end of `out`. When `out`
// has the room already, they go straight in; otherwise through `scratch`, so
// that `out` grows only by what is really written, not by the bound.
template <class Put>
void appendWithin(std::string& out, std::string& scratch, size_t bound, Put&& put) {
  const size_t start = out.size();
  if (out.capacity() - start >= bound) {
    out.resize_and_overwrite(start + bound, [&](char* data, size_t) {
      XmlText text(data + start);
      put(text);
      return static_cast<size_t>(text.end() - data);
    });
    return;
  }
  scratch.resize_and_overwrite(bound, [&](char* data, size_t) {
    XmlText text(data);
    put(text);
    return static_cast<size_t>(text.end() - data);
  });
  out += scratch;
}

// What a cell takes in the text, to size it before anything is written; a
// model whose first cells write more gets its room anew early on.
constexpr size_t kGuessedCellBytes = 640;
// The cells written before the room for the rest is worked out from them.
constexpr size_t kSampleCells = 512;
constexpr std::string_view kModelTail = "</root></mxGraphModel>";

// Models of this many cells and more are written on several threads, at
// this many cells each, in ranges of this many cells.
constexpr size_t kThreadedCells = 4096;
constexpr size_t kCellsPerThread = 1024;
constexpr unsigned kMostThreads = 8;
constexpr size_t kCellsPerRange = 64;

// A text of this size and more is backed by large pages where the system
// offers them: the writer touches every page of it once, and at small pages
// faulting them in takes a good part of the writing time.
constexpr size_t kLargePageText = size_t{4} << 20;
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

void adviseLargePages(std::string& out) {
#ifdef MADV_HUGEPAGE
  if (out.capacity() < kLargePageText) return;
  // Only whole large pages inside the text's memory.
  const auto at = reinterpret_cast<uintptr_t>(out.data());
  const uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (at + out.capacity()) & ~(kLargePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)out;
#endif
}

void reserveAtLeast(std::string& out, size_t capacity) {
  if (capacity <= out.capacity()) return;
  out.reserve(capacity);
  adviseLargePages(out);
}

// Room for the model's cells after the first `done`, going by what those
// took (`written` bytes), with an eighth to spare for cells that take more.
size_t projectedCapacity(const std::string& out, size_t written, size_t done, size_t total,
                         size_t extra) {
  const size_t rest = total - done;
  const size_t perCell = done == 0 ? kGuessedCellBytes : written / done + 1;
  return out.size() + rest * perCell + rest * perCell / 8 + kModelTail.size() + extra;
}

// The model's cells cut into ranges of a number of cells each.
class CellRanges {
 public:
  CellRanges(const std::vector<MxCell*>& cells, size_t perRange)
      : cells_(cells), perRange_(std::max<size_t>(perRange, 1)) {}

  size_t count() const { return (cells_.size() + perRange_ - 1) / perRange_; }
  // The cells before range k.
  size_t cellsBefore(size_t k) const { return std::min(k * perRange_, cells_.size()); }

  std::span<MxCell* const> range(size_t k) const {
    const size_t first = cellsBefore(k);
    return std::span(cells_).subspan(first, cellsBefore(k + 1) - first);
  }

 private:
  const std::vector<MxCell*>& cells_;
  size_t perRange_;
};

}  // namespace

void appendEscapedAttribute(std::string& out, std::string_view value) {
  std::string scratch;
  appendWithin(out, scratch, XmlText::escapedBound(value.size()),
               [&](XmlText& text) { text.putEscaped(value); });
}

void appendEscapedDiagramName(std::string& out, std::string_view name) {
  std::string scratch;
  appendWithin(out, scratch, XmlText::escapedBound(name.size()),
               [&](XmlText& text) { text.putEscapedKeepingLineBreaks(name); });
}

// Makes room for a first guess of the model's size and writes its head.
void beginGraphModel(std::string& out, const MxGraphModel& model, size_t extra,
                     std::string& scratch) {
  // Grown geometrically, so that a file of many models is not copied anew for each.
  const size_t guessed = projectedCapacity(out, 0, 0, model.Cells.size(), extra) + kTagsBound;
  if (guessed > out.capacity()) reserveAtLeast(out, std::max(guessed, 2 * out.capacity()));
  appendWithin(out, scratch, modelHeadBound(model),
               [&](XmlText& text) { putModelHead(text, model); });
}

void writeGraphModelOnOneThread(std::string& out, const MxGraphModel& model, size_t extra) {
  const std::vector<MxCell*>& cells = model.Cells;
  const size_t start = out.size();
  std::string scratch;
  beginGraphModel(out, model, extra, scratch);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == kSampleCells)
      reserveAtLeast(out, projectedCapacity(out, out.size() - start, i, cells.size(), extra));
    const MxCell* cell = cells[i];
    if (cell == nullptr) continue;
    const size_t bound = cellBound(*cell);
    if (out.capacity() - out.size() < bound) {
      const size_t projected = projectedCapacity(out, out.size() - start, i, cells.size(), extra);
      reserveAtLeast(out, std::max({projected + bound, out.capacity() + out.capacity() / 2}));
    }
    appendWithin(out, scratch, bound, [&](XmlText& text) { putCell(text, *cell); });
  }
  out += kModelTail;
}

void writeGraphModelOnThreads(std::string& out, const MxGraphModel& model, size_t extra,
                              unsigned threads, size_t cellsPerRange) {
  const std::vector<MxCell*>& cells = model.Cells;
  const size_t start = out.size();
  std::string scratch;
  beginGraphModel(out, model, extra, scratch);
  const CellRanges ranges(cells, cellsPerRange);
  const WritePiece writeRange = [&](size_t k, std::string& text) {
    std::string cellScratch;
    for (const MxCell* cell : ranges.range(k)) {
      if (cell == nullptr) continue;
      appendWithin(text, cellScratch, cellBound(*cell),
                   [&](XmlText& cellText) { putCell(cellText, *cell); });
    }
  };
  const size_t kept = kModelTail.size() + extra;
  // Passes until every range is in; a pass ends where the room does, and
  // the room is then made anew from what the cells so far took.
  for (size_t first = 0; first < ranges.count();) {
    const size_t base = out.size();
    const size_t room = out.capacity() - std::min(out.capacity(), base + kept);
    PiecesLaid laid{first, 0, 0};
    std::exception_ptr failure;
    out.resize_and_overwrite(base + room, [&](char* data, size_t) noexcept {
      try {
        laid = LayPieces(first, ranges.count(), std::span(data + base, room), threads, writeRange);
      } catch (...) {
        failure = std::current_exception();
      }
      return base + laid.bytes;
    });
    if (failure) std::rethrow_exception(failure);
    first = laid.end;
    if (first == ranges.count()) break;
    // The range that did not fit is sure to fit next time.
    const size_t done = ranges.cellsBefore(first);
    const size_t projected = projectedCapacity(out, out.size() - start, done, cells.size(), extra);
    reserveAtLeast(out, std::max({projected + laid.unfitBytes, out.size() + laid.unfitBytes + kept,
                                  out.capacity() + out.capacity() / 2}));
  }
  out += kModelTail;
}

void writeGraphModel(std::string& out, const MxGraphModel& model, size_t extra) {
  const size_t cells = model.Cells.size();
  // Small models do not even ask for the processors: that alone takes
  // longer than writing them.
  const unsigned threads =
      cells < kThreadedCells ? 1 : ThreadsFor(cells, kCellsPerThread, kMostThreads);
  if (threads == 1) {
    writeGraphModelOnOneThread(out, model, extra);
    return;
  }
  writeGraphModelOnThreads(out, model, extra, threads, kCellsPerRange);
}

}  // namespace wendlow
