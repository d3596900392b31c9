#include "wendlow/models/parallel_decoder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wendlow/models/decoding_threads.h"
#include "wendlow/models/deferred_objects.h"
#include "wendlow/models/record_arena.h"

namespace wendlow {

namespace {

// Below this a text decodes faster on one thread than it takes to share it
// out; above, each thread is given at least kTextPerThread.
constexpr size_t kSmallestSplitText = size_t{4} << 20;
constexpr size_t kTextPerThread = size_t{1} << 20;
constexpr unsigned kMostThreads = 8;
constexpr size_t kPieceBytes = size_t{256} << 10;

using ObjectList = std::vector<std::unique_ptr<GliffyObject>>;

// One scene's objects, left undecoded by the first pass: the scene's list
// holds one empty entry per element until they are decoded, which also
// tells that list apart from every other once the diagram is complete.
struct DeferredList {
  std::unique_ptr<GliffyObject>* placeholders = nullptr;
  size_t count = 0;
  std::vector<ElementSpan> elements;
  int depth = 0;
};

class Deferrals final : public DeferredObjectsSink {
 public:
  bool take(ObjectList& objects, std::vector<ElementSpan>& elements, int depth) override {
    // A list filled before is a scene whose objects are written twice.
    if (!objects.empty()) {
      unusual = true;
      return false;
    }
    if (elements.empty()) return true;
    objects.resize(elements.size());
    lists.push_back({objects.data(), objects.size(), std::move(elements), depth});
    return true;
  }

  bool unusual = false;
  std::vector<DeferredList> lists;
};

// The scene list that each deferred list stands in: one still holding just
// its placeholders. Empty when any has gone, as when a later member wrote
// over the scene that held it.
std::optional<std::vector<ObjectList*>> scenesOf(Diagram& diagram,
                                                 const std::vector<DeferredList>& lists) {
  std::vector<ObjectList*> scenes{&diagram.stage.Objects};
  for (GliffyPage& page : diagram.Pages) scenes.push_back(&page.scene.Objects);
  std::vector<ObjectList*> found;
  for (const DeferredList& list : lists) {
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](const ObjectList* scene) {
      return scene != nullptr && scene->data() == list.placeholders &&
             scene->size() == list.count &&
             std::all_of(scene->begin(), scene->end(), [](const auto& p) { return !p; });
    });
    if (it == scenes.end()) return std::nullopt;
    found.push_back(*it);
    *it = nullptr;
  }
  return found;
}

// A run of consecutive elements of one deferred list, decoded as one array.
struct Piece {
  size_t list = 0;
  size_t first = 0;
  size_t last = 0;  // one past
};

std::vector<Piece> piecesOf(const std::vector<DeferredList>& lists, size_t pieceBytes) {
  std::vector<Piece> pieces;
  for (size_t l = 0; l < lists.size(); ++l) {
    const std::vector<ElementSpan>& elements = lists[l].elements;
    for (size_t first = 0; first < elements.size();) {
      size_t last = first + 1;
      while (last < elements.size() && elements[last].end - elements[first].begin <= pieceBytes)
        ++last;
      pieces.push_back({l, first, last});
      first = last;
    }
  }
  return pieces;
}

// The pieces, taken one at a time by whichever thread is free; each thread
// keeps its records in an arena of its own.
class PieceDecoding {
 public:
  PieceDecoding(std::string_view json, const std::vector<DeferredList>& lists,
                std::vector<Piece> pieces)
      : json_(json), lists_(lists), pieces_(std::move(pieces)), decoded_(pieces_.size()) {}

  void run() {
    try {
      const RecordArena::Scope records;
      std::string text;
      for (size_t k = next_++; k < pieces_.size() && !failed_; k = next_++) {
        if (!decode(pieces_[k], text, decoded_[k])) failed_ = true;
      }
    } catch (...) {
      const std::lock_guard lock(errorMutex_);
      if (!error_) error_ = std::current_exception();
      failed_ = true;
    }
  }

  // After the runs: whether every piece decoded; rethrows what a run threw.
  bool succeeded() const {
    if (error_) std::rethrow_exception(error_);
    return !failed_;
  }

  // The decoded objects of each piece of list `l`, in order, moved to `out`.
  void collect(size_t l, ObjectList& out) {
    out.clear();
    for (size_t k = 0; k < pieces_.size(); ++k) {
      if (pieces_[k].list != l) continue;
      for (auto& object : decoded_[k]) out.push_back(std::move(object));
    }
  }

 private:
  // The piece's elements with the separators between them, in brackets.
  bool decode(const Piece& piece, std::string& text, ObjectList& out) const {
    const DeferredList& list = lists_[piece.list];
    const size_t begin = list.elements[piece.first].begin;
    const size_t end = list.elements[piece.last - 1].end;
    text.clear();
    text.reserve(end - begin + 2 + kObjectArrayPadding);
    text += '[';
    text.append(json_.substr(begin, end - begin));
    text += ']';
    const size_t size = text.size();
    text.append(kObjectArrayPadding, ' ');
    return FastDecodeObjectArray(text.data(), size, list.depth, out);
  }

  std::string_view json_;
  const std::vector<DeferredList>& lists_;
  std::vector<Piece> pieces_;
  std::vector<ObjectList> decoded_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex errorMutex_;
  std::exception_ptr error_;
};

}  // namespace

DecodingSplit DecodingSplitFor(size_t size) {
  if (size < kSmallestSplitText) return {};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto byText = static_cast<unsigned>(std::min<size_t>(size / kTextPerThread, kMostThreads));
  return {std::min({cores, kMostThreads, byText}), kPieceBytes};
}

std::optional<Diagram> DecodeDiagramOnThreads(std::string_view json, size_t readableAfter,
                                              const DecodingSplit& split) {
  Deferrals deferrals;
  std::optional<Diagram> diagram = FastDecodeDeferringObjects(json, readableAfter, deferrals);
  if (deferrals.unusual) return FastDecodeDiagramOnOneThread(json, readableAfter);
  // Whatever refuses the text outside the objects refuses it as a whole.
  if (!diagram) return std::nullopt;
  auto scenes = scenesOf(*diagram, deferrals.lists);
  if (!scenes) return FastDecodeDiagramOnOneThread(json, readableAfter);

  std::vector<Piece> pieces = piecesOf(deferrals.lists, std::max<size_t>(split.pieceBytes, 1));
  const auto threads = static_cast<unsigned>(
      std::clamp<size_t>(pieces.size(), 1, std::max(split.threads, 1u)));
  PieceDecoding decoding(json, deferrals.lists, std::move(pieces));
  RunOnThreads(threads - 1, [&] { decoding.run(); });
  // An element refused on a thread is refused in the whole text as well.
  if (!decoding.succeeded()) return std::nullopt;
  for (size_t l = 0; l < deferrals.lists.size(); ++l) decoding.collect(l, *(*scenes)[l]);
  return diagram;
}

}  // namespace wendlow
