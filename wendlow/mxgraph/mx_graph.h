#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wendlow/base/error.h"
#include "wendlow/mxgraph/id_map.h"
#include "wendlow/mxgraph/mx_cell.h"

namespace wendlow {

struct MxGraphModel {
  std::string Style;
  std::string Background;
  int64_t Grid = 0;
  int64_t GridSize = 0;
  int64_t Guides = 0;
  int64_t Dx = 0;
  int64_t Dy = 0;
  int64_t Connect = 0;
  int64_t Arrows = 0;
  int64_t Fold = 0;
  int64_t Page = 0;
  int64_t PageScale = 0;
  int64_t PageWidth = 0;
  int64_t PageHeight = 0;
  int64_t Tooltips = 0;
  int64_t Math = 0;
  int64_t Shadow = 0;
  std::vector<MxCell*> Cells;  // the root element's content, in order
};

// Holds the cells of one graph in blocks, so that a cell keeps its address
// for the life of the graph and all of them go in one step.
class MxCellStore {
 public:
  // Cells and their texts on the heap.
  MxCellStore() = default;
  // Cells and their texts in memory of the store's own, mapped in large
  // pieces and given back whole when the store goes: for a store that a
  // short-lived thread fills, whose share of the heap would stay behind.
  // Only one thread at a time may make cells or change their texts.
  struct OwnMemory {};
  explicit MxCellStore(OwnMemory);

  MxCell* make();
  // Cells made so far.
  size_t size() const { return made_; }
  // Frees the blocks that hold only cells among the first `count` made.
  void releaseBefore(size_t count);

 private:
  std::pmr::memory_resource* memory() const;

  std::unique_ptr<std::pmr::monotonic_buffer_resource> own_;  // outlives the blocks
  std::vector<std::pmr::vector<MxCell>> blocks_;              // none ever grows beyond its reserve
  size_t made_ = 0;
  size_t released_ = 0;       // blocks freed
  size_t releasedCells_ = 0;  // cells in them
};

// The output graph: a flat, ordered cell list whose cells name their parent
// by id.
class MxGraph {
 public:
  // Root cell "0", default layer cell "1" (parent "0"), next id 2.
  MxGraph();
  ~MxGraph();
  // The cell list points into the graph's own store.
  MxGraph(const MxGraph&) = delete;
  MxGraph& operator=(const MxGraph&) = delete;

  MxGraphModel Model;

  // A new empty cell that lives as long as the graph; not yet in the list.
  MxCell* NewCell() { return cells_.make(); }

  // The store NewCell takes from, and `count` further stores that live as
  // long as the graph, so that threads making cells at once each have their
  // own; those keep their cells in memory of their own (OwnMemory). The
  // stores made by an earlier call are kept.
  MxCellStore& Cells() { return cells_; }
  std::span<MxCellStore> AddCellStores(size_t count);

  // For taking a conversion down: frees the first `fraction` of the cells of
  // each store in the order they were made. Nothing may read the graph
  // afterwards.
  void ReleaseCells(double fraction);

  MxCell* root() const { return root_; }
  MxCell* defaultParent() const { return defaultParent_; }
  void SetDefaultParent(MxCell* cell) { defaultParent_ = cell; }

  // The next free generated id: "2", "3", ...; numbers whose text is a
  // reserved id or the id of a cell already given out are skipped, so that
  // no two cells share an id.
  std::string NextID();

  // Makes NextID skip this id (object ids known before they are converted).
  void ReserveID(std::string_view id);
  // Makes room for `count` further ids, reserved, claimed or generated, so
  // that the table of ids is not rebuilt as it fills.
  void ExpectIDs(size_t count);
  // Records that a cell carries this id; true when it was free.
  bool ClaimID(std::string_view id);
  // The same two for an id whose decimalID reading is known already.
  void ReserveID(std::string_view id, std::optional<uint64_t> number);
  bool ClaimID(std::string_view id, std::optional<uint64_t> number);
  bool IsIDTaken(std::string_view id) const;

  // Numbers a cell without id, gives it the parent (default parent when
  // null) and appends it to the cell list. Null cell: nothing happens.
  void AddCell(MxCell* cell, const MxCell* parent);
  // The same for a cell whose id was claimed already (ClaimID or NextID):
  // only a cell without id is numbered.
  void AddClaimedCell(MxCell* cell, const MxCell* parent);

  bool HasCell(std::string_view id) const;

  // Shifts the positions and points of the cells placed on a layer so that
  // the smallest become 0; cells inside another cell keep their geometry.
  void NormalizeOrigin();

  // Sets the model attributes and writes the mxGraphModel element.
  Result<std::string> ToXML(std::string_view style, std::string_view background, bool grid,
                            bool guides, double width, double height);
  // The same, appended to `out`, which is first made large enough for the
  // whole model (plus `extra` bytes the caller adds after it).
  Result<void> AppendXML(std::string& out, size_t extra, std::string_view style,
                         std::string_view background, bool grid, bool guides, double width,
                         double height);

 private:
  uint64_t nextID_ = 2;
  MxCellStore cells_;
  std::vector<std::vector<MxCellStore>> moreCells_;  // none ever resized
  MxCell* root_ = nullptr;
  MxCell* defaultParent_ = nullptr;
  // Per id: kReserved and kTaken bits.
  enum : uint8_t { kReserved = 1, kTaken = 2 };
  IdMap<uint8_t> ids_;
};

// Joins style parts: empty parts skipped, ";" added where a part lacks it.
std::string joinStyle(std::initializer_list<std::string_view> parts);

}  // namespace wendlow
