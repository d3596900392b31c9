#include "wendlow/mxgraph/mx_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "wendlow/base/number_text.h"
#include "wendlow/base/work_threads.h"
#include "wendlow/mxgraph/heap_memory.h"
#include "wendlow/mxgraph/mapped_memory.h"
#include "wendlow/mxgraph/xml_writer.h"

namespace wendlow {

namespace {

// Page sizes come from the document and may be anything; NaN and values
// outside the integer range are clamped instead of converted undefinedly.
int64_t truncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);  // drops the fraction, toward zero
}

template <class F>
void forEachPoint(MxGeometry& geo, F&& f) {
  if (geo.Points) {
    for (auto& point : geo.Points->Points) {
      if (point) f(*point);
    }
  }
  if (geo.SourcePoint) f(*geo.SourcePoint);
  if (geo.TargetPoint) f(*geo.TargetPoint);
}

}  // namespace

// Blocks grow from a few cells to a few thousand, so that a small diagram
// claims little memory and a large one few blocks.
// The first piece of a store's own memory; later ones grow from it.
constexpr size_t kOwnMemoryPiece = size_t{1} << 20;

MxCellStore::MxCellStore(OwnMemory)
    : own_(std::make_unique<std::pmr::monotonic_buffer_resource>(kOwnMemoryPiece, MappedMemory())) {
}

std::pmr::memory_resource* MxCellStore::memory() const { return own_ ? own_.get() : HeapMemory(); }

MxCell* MxCellStore::make() {
  constexpr size_t kFirstBlock = 16;
  constexpr size_t kLargestBlock = 256;
  if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
    const size_t size =
        blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity(), kLargestBlock);
    blocks_.emplace_back(memory()).reserve(size);
  }
  ++made_;
  return own_ ? &blocks_.back().emplace_back(own_.get()) : &blocks_.back().emplace_back();
}

void MxCellStore::releaseBefore(size_t count) {
  while (released_ < blocks_.size() && releasedCells_ + blocks_[released_].size() <= count) {
    std::pmr::vector<MxCell>& block = blocks_[released_++];
    releasedCells_ += block.size();
    block.clear();
    block.shrink_to_fit();
  }
}

std::span<MxCellStore> MxGraph::AddCellStores(size_t count) {
  std::vector<MxCellStore>& stores = moreCells_.emplace_back();
  stores.reserve(count);
  for (size_t i = 0; i < count; ++i) stores.emplace_back(MxCellStore::OwnMemory{});
  return stores;
}

void MxGraph::ReleaseCells(double fraction) {
  auto release = [fraction](MxCellStore& store) {
    store.releaseBefore(static_cast<size_t>(fraction * static_cast<double>(store.size())));
  };
  release(cells_);
  for (auto& stores : moreCells_) {
    for (MxCellStore& store : stores) release(store);
  }
}

MxGraph::MxGraph() {
  root_ = NewCell();
  // Move-assigned: GCC 12 warns falsely (-Wrestrict) on assigning a literal.
  root_->ID = std::string("0");
  MxCell* layer = NewCell();
  layer->ID = std::string("1");
  layer->Parent = root_->ID;
  Model.Cells = {root_, layer};
  defaultParent_ = layer;
  ClaimID("0");
  ClaimID("1");
}

MxGraph::~MxGraph() = default;

std::string MxGraph::NextID() {
  for (;;) {
    const uint64_t n = nextID_++;
    uint8_t& flags = *ids_.insertNumber(n).first;
    if (flags != 0) continue;  // reserved or taken
    flags = kTaken;
    return intToString(static_cast<int64_t>(n));
  }
}

void MxGraph::ReserveID(std::string_view id) { ReserveID(id, decimalID(id)); }

void MxGraph::ReserveID(std::string_view id, std::optional<uint64_t> number) {
  *(number ? ids_.insertNumber(*number) : ids_.insert(id)).first |= kReserved;
}

void MxGraph::ExpectIDs(size_t count) { ids_.reserveNumbers(count); }

// An empty id is no id: the cell is numbered when it is added.
bool MxGraph::ClaimID(std::string_view id) { return ClaimID(id, decimalID(id)); }

bool MxGraph::ClaimID(std::string_view id, std::optional<uint64_t> number) {
  if (id.empty()) return true;
  uint8_t& flags = *(number ? ids_.insertNumber(*number) : ids_.insert(id)).first;
  if (flags & kTaken) return false;
  flags |= kTaken;
  return true;
}

bool MxGraph::IsIDTaken(std::string_view id) const {
  const uint8_t* flags = ids_.find(id);
  return flags != nullptr && (*flags & kTaken) != 0;
}

void MxGraph::AddCell(MxCell* cell, const MxCell* parent) {
  if (cell == nullptr) return;
  if (!cell->ID.empty()) ClaimID(cell->ID);
  AddClaimedCell(cell, parent);
}

void MxGraph::AddClaimedCell(MxCell* cell, const MxCell* parent) {
  if (cell == nullptr) return;
  if (cell->ID.empty()) cell->ID = NextID();
  const MxCell* owner = parent != nullptr ? parent : defaultParent_;
  // The default parent is always set, but a caller may have replaced it with null.
  if (owner != nullptr) {
    cell->Parent = owner->ID;
  } else {
    cell->Parent.clear();
  }
  Model.Cells.push_back(cell);
}

bool MxGraph::HasCell(std::string_view id) const {
  for (const MxCell* cell : Model.Cells) {
    if (cell != nullptr && cell->ID == id) return true;
  }
  return false;
}

namespace {

// The smallest position and point coordinates of some cells; NaN takes no
// part (it would turn every coordinate into NaN), and of equal values the
// first met stays, so that minima of consecutive runs of cells combine, in
// the runs' order, into the minimum of all of them.
struct Minimum {
  static constexpr double kNone = std::numeric_limits<double>::max();
  double x = kNone;
  double y = kNone;

  void take(double px, double py) {
    if (px < x) x = px;
    if (py < y) y = py;
  }
  void take(MxGeometry& geo) {
    // A relative geometry's position is a ratio along its edge, not a place.
    if (geo.Relative == 0) take(geo.X, geo.Y);
    forEachPoint(geo, [&](MxPoint& p) { take(p.X, p.Y); });
  }
};

void shift(MxGeometry& geo, const Minimum& by) {
  if (geo.Relative == 0) {
    geo.X -= by.x;
    geo.Y -= by.y;
  }
  forEachPoint(geo, [&](MxPoint& p) {
    p.X -= by.x;
    p.Y -= by.y;
  });
}

// A thread for each this many cells: for fewer, starting one costs more
// than it saves (moving a cell takes some 50 ns, starting a thread 20-50 µs).
constexpr size_t kCellsPerNormalizingThread = 4096;
constexpr unsigned kMostNormalizingThreads = 8;
constexpr size_t kCellsPerRun = 4096;

}  // namespace

void MxGraph::NormalizeOrigin() {
  // Only cells placed on a layer take part: a child's coordinates are relative
  // to its parent cell, which moves it already.
  // Diagrams have a layer or a few: their ids are compared one by one, and
  // a hash set takes over only for many.
  constexpr size_t kFewLayers = 8;
  std::vector<std::string_view> layerIDs;
  for (const auto& cell : Model.Cells) {
    if (cell && root_ && cell != root_ && cell->Parent == root_->ID) layerIDs.push_back(cell->ID);
  }
  std::unordered_set<std::string_view> layerSet;
  if (layerIDs.size() > kFewLayers) layerSet.insert(layerIDs.begin(), layerIDs.end());
  auto onLayer = [&](const MxCell& cell) {
    if (layerIDs.size() > kFewLayers) return layerSet.count(cell.Parent) != 0;
    const std::string_view parent = cell.Parent;
    for (std::string_view id : layerIDs) {
      if (id == parent) return true;
    }
    return false;
  };
  // The geometry of a cell that takes part, or null.
  auto placed = [&](MxCell* cell) -> MxGeometry* {
    if (!cell || !cell->Geometry || !onLayer(*cell)) return nullptr;
    return &*cell->Geometry;
  };

  // Many cells go in runs on several threads: each run finds its minimum,
  // then each run is moved by the minimum of all. A cell stands in the list
  // once (only geometry-less layer cells stand twice), so no two runs touch
  // one geometry.
  const std::span<MxCell*> cells(Model.Cells);
  const size_t runs = (cells.size() + kCellsPerRun - 1) / kCellsPerRun;
  auto runOf = [&](size_t r) {
    return cells.subspan(r * kCellsPerRun, std::min(kCellsPerRun, cells.size() - r * kCellsPerRun));
  };
  // Asking for the processors costs a few microseconds: only many cells ask.
  const unsigned threads =
      cells.size() < 2 * kCellsPerNormalizingThread
          ? 1
          : ThreadsFor(cells.size(), kCellsPerNormalizingThread, kMostNormalizingThreads);
  auto eachRun = [&](auto&& work) {
    std::atomic<size_t> next{0};
    auto take = [&] {
      for (size_t r; (r = next.fetch_add(1)) < runs;) work(r);
    };
    if (threads > 1) {
      RunOnThreads(threads - 1, take);
    } else {
      take();
    }
  };

  std::vector<Minimum> minima(runs);
  eachRun([&](size_t r) {
    for (MxCell* cell : runOf(r)) {
      if (MxGeometry* geo = placed(cell)) minima[r].take(*geo);
    }
  });
  Minimum all;
  for (const Minimum& m : minima) all.take(m.x, m.y);
  if (all.x == Minimum::kNone || all.y == Minimum::kNone) return;

  eachRun([&](size_t r) {
    for (MxCell* cell : runOf(r)) {
      if (MxGeometry* geo = placed(cell)) shift(*geo, all);
    }
  });
}

Result<std::string> MxGraph::ToXML(std::string_view style, std::string_view background, bool grid,
                                   bool guides, double width, double height) {
  std::string out;
  if (auto written = AppendXML(out, 0, style, background, grid, guides, width, height); !written)
    return std::unexpected(written.error());
  return out;
}

Result<void> MxGraph::AppendXML(std::string& out, size_t extra, std::string_view style,
                                std::string_view background, bool grid, bool guides, double width,
                                double height) {
  // Set the model attributes.
  Model.Style = style;
  Model.Background = background;
  if (grid) Model.Grid = 1;
  Model.GridSize = 10;
  if (guides) Model.Guides = 1;
  Model.Dx = 0;
  Model.Dy = 0;
  Model.Connect = 1;
  Model.Arrows = 1;
  Model.Fold = 1;
  Model.Page = 1;
  Model.PageScale = 1;
  Model.PageWidth = width == 0 ? 850 : truncateToInt(width);
  Model.PageHeight = height == 0 ? 1100 : truncateToInt(height);
  Model.Tooltips = 1;
  Model.Math = 0;
  Model.Shadow = 0;

  // Write the model; no element can fail to be written.
  writeGraphModel(out, Model, extra);
  return {};
}

std::string joinStyle(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size() + 1;
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    out += part;
    if (part.back() != ';') out += ';';
  }
  return out;
}

}  // namespace wendlow
