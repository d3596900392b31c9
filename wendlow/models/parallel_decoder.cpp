#include "wendlow/models/parallel_decoder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wendlow/base/work_threads.h"
#include "wendlow/models/deferred_objects.h"
#include "wendlow/models/objects_array_scan.h"
#include "wendlow/models/record_arena.h"

namespace wendlow {

namespace {

// Measured on the generated document: at 2 MiB four threads decode in half
// the time of one, at 4 MiB eight in a third; beyond eight the time hardly
// falls, while the CPU time spent keeps rising (a third more than on one
// thread at eight). Pieces of 64 to 256 KiB share out evenly.
constexpr size_t kSmallestSplitText = size_t{2} << 20;
constexpr size_t kTextPerThread = size_t{512} << 10;
constexpr unsigned kMostThreads = 8;
constexpr size_t kPieceBytes = size_t{128} << 10;

using ObjectList = std::vector<RecordPtr<GliffyObject>>;

// The text with the elements of each array found replaced by one null: the
// rest of the document, small as a rule, decoded on its own.
class Skeleton {
 public:
  Skeleton(std::string_view json, const std::vector<ObjectsArray>& arrays) {
    size_t from = 0;
    for (const ObjectsArray& array : arrays) {
      text_.append(json.substr(from, array.open + 1 - from));
      markers_.push_back(text_.size());
      text_ += "null";
      from = array.close;
    }
    text_.append(json.substr(from));
    size_ = text_.size();
    text_.append(kObjectArrayPadding, ' ');
  }

  std::string_view text() const { return {text_.data(), size_}; }
  size_t readableAfter() const { return kObjectArrayPadding; }

  // The array whose marker the list of elements is, if any.
  std::optional<size_t> arrayOf(const std::vector<ElementSpan>& elements) const {
    if (elements.size() != 1) return std::nullopt;
    auto it = std::lower_bound(markers_.begin(), markers_.end(), elements[0].begin);
    if (it == markers_.end() || *it != elements[0].begin) return std::nullopt;
    return static_cast<size_t>(it - markers_.begin());
  }

  size_t arrays() const { return markers_.size(); }

 private:
  std::string text_;
  size_t size_ = 0;
  std::vector<size_t> markers_;
};

// One scene's objects, left undecoded by the first pass: the scene's list
// holds one empty entry per element until they are decoded, which also
// tells that list apart from every other once the diagram is complete.
// Its elements are those of an array found in the text or, for an array
// the scan did not find, those in the skeleton.
struct DeferredList {
  RecordPtr<GliffyObject>* placeholders = nullptr;
  size_t count = 0;
  int depth = 0;
  std::optional<size_t> array;
  std::vector<ElementSpan> elements;
};

class Deferrals final : public DeferredObjectsSink {
 public:
  explicit Deferrals(const Skeleton& skeleton)
      : skeleton_(skeleton), taken_(skeleton.arrays(), false) {}

  bool take(ObjectList& objects, std::vector<ElementSpan>& elements, int depth) override {
    // A list filled before is a scene whose objects are written twice.
    if (!objects.empty()) {
      unusual = true;
      return false;
    }
    if (elements.empty()) return true;
    const std::optional<size_t> array = skeleton_.arrayOf(elements);
    if (array) taken_[*array] = true;
    objects.resize(elements.size());
    lists.push_back({objects.data(), objects.size(), depth, array, std::move(elements)});
    return true;
  }

  // Whether each array found in the text was a scene's objects, which the
  // decoding then checks in full; any other would have gone unread.
  bool tookEveryArray() const {
    return std::all_of(taken_.begin(), taken_.end(), [](bool taken) { return taken; });
  }

  bool unusual = false;
  std::vector<DeferredList> lists;

 private:
  const Skeleton& skeleton_;
  std::vector<bool> taken_;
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

// Consecutive elements of one deferred list, with the separators between
// them, as bytes of the text (or of the skeleton): decoded as one array.
struct Piece {
  size_t list = 0;
  bool inSkeleton = false;
  size_t begin = 0;
  size_t end = 0;
};

bool isBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// An array found is cut at its cuts; its elements are all in the pieces,
// and an array of none but white space has no piece.
void cutArray(std::string_view json, size_t list, const ObjectsArray& array,
              std::vector<Piece>& pieces) {
  if (isBlank(json.substr(array.open + 1, array.close - array.open - 1))) return;
  size_t begin = array.open + 1;
  for (size_t cut : array.cuts) {
    pieces.push_back({list, false, begin, cut});
    begin = cut + 1;
  }
  pieces.push_back({list, false, begin, array.close});
}

void cutElements(size_t list, const std::vector<ElementSpan>& elements, size_t pieceBytes,
                 std::vector<Piece>& pieces) {
  for (size_t first = 0; first < elements.size();) {
    size_t last = first + 1;
    while (last < elements.size() && elements[last].end - elements[first].begin <= pieceBytes)
      ++last;
    pieces.push_back({list, true, elements[first].begin, elements[last - 1].end});
    first = last;
  }
}

// The pieces, taken one at a time by whichever thread is free; each thread
// keeps its records in an arena of its own, which joins the arena of the
// decoded document, `records`, and goes with it. With `textOutlives`, the
// records of pieces of the text point into it as the records of the rest
// of the document would; those of pieces of the skeleton copy their texts.
// Once every piece is decoded, the threads move the objects of the pieces
// into the scene lists, `scenes`, one per deferred list.
class PieceDecoding {
 public:
  PieceDecoding(std::string_view json, std::string_view skeleton,
                const std::vector<DeferredList>& lists, std::vector<ObjectList*> scenes,
                std::vector<Piece> pieces, RecordArena::Hold records, bool textOutlives)
      : records_(std::move(records)),
        textOutlives_(textOutlives),
        json_(json),
        skeleton_(skeleton),
        lists_(lists),
        scenes_(std::move(scenes)),
        pieces_(std::move(pieces)),
        decoded_(pieces_.size()),
        placedAt_(pieces_.size()) {
    // With no piece to settle, the lists are sized (emptied) at once.
    if (pieces_.empty()) sizeScenes();
  }

  // One run. Every piece is taken, but none decoded after the first piece
  // refused or exception thrown; the run that settles the last piece sizes
  // the scene lists, and then the runs fill them.
  void run() {
    std::exception_ptr error;
    {
      const RecordArena::Scope records(records_);
      std::string text;
      for (size_t k = next_++; k < pieces_.size(); k = next_++) {
        if (!failed_) {
          try {
            if (!decode(pieces_[k], text, decoded_[k])) failed_ = true;
          } catch (...) {
            failed_ = true;
            error = std::current_exception();
          }
        }
        if (settled_.fetch_add(1) + 1 == pieces_.size()) sizeScenes();
      }
    }
    for (int phase = phase_.load(); phase == kDecoding; phase = phase_.load()) phase_.wait(phase);
    if (error) std::rethrow_exception(error);
    if (failed_) return;
    for (size_t k = nextPlaced_++; k < pieces_.size(); k = nextPlaced_++) place(k);
  }

  // After the runs: whether every piece decoded, each scene list then
  // holding its objects.
  bool succeeded() const { return !failed_; }

 private:
  static constexpr int kDecoding = 0;
  static constexpr int kPlacing = 1;

  // Where each piece's objects go, each scene list as long as its pieces.
  void sizeScenes() noexcept {
    if (!failed_) {
      try {
        std::vector<size_t> sizes(scenes_.size(), 0);
        for (size_t k = 0; k < pieces_.size(); ++k) {
          placedAt_[k] = sizes[pieces_[k].list];
          sizes[pieces_[k].list] += decoded_[k].size();
        }
        for (size_t l = 0; l < scenes_.size(); ++l) {
          scenes_[l]->clear();
          scenes_[l]->resize(sizes[l]);
        }
      } catch (...) {
        failed_ = true;
      }
    }
    phase_.store(kPlacing);
    phase_.notify_all();
  }

  void place(size_t k) {
    ObjectList& scene = *scenes_[pieces_[k].list];
    std::move(decoded_[k].begin(), decoded_[k].end(), scene.begin() + placedAt_[k]);
    ObjectList().swap(decoded_[k]);
  }

  // The piece in brackets, as an array of its own. A blank piece is an
  // element missing between two commas.
  bool decode(const Piece& piece, std::string& text, ObjectList& out) const {
    const std::string_view bytes =
        (piece.inSkeleton ? skeleton_ : json_).substr(piece.begin, piece.end - piece.begin);
    if (isBlank(bytes)) return false;
    text.clear();
    text.reserve(bytes.size() + 2 + kObjectArrayPadding);
    text += '[';
    text += bytes;
    text += ']';
    const size_t size = text.size();
    text.append(kObjectArrayPadding, ' ');
    // The bracket in front stands where the separator before the piece does.
    const char* original =
        textOutlives_ && !piece.inSkeleton ? json_.data() + piece.begin - 1 : nullptr;
    return FastDecodeObjectArray(text.data(), size, lists_[piece.list].depth, original, out);
  }

  RecordArena::Hold records_;
  bool textOutlives_;
  std::string_view json_;
  std::string_view skeleton_;
  const std::vector<DeferredList>& lists_;
  std::vector<ObjectList*> scenes_;
  std::vector<Piece> pieces_;
  std::vector<ObjectList> decoded_;
  std::vector<size_t> placedAt_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> settled_{0};
  std::atomic<int> phase_{kDecoding};
  std::atomic<size_t> nextPlaced_{0};
  std::atomic<bool> failed_{false};
};

// Where the threads meet once the scan is done: the calling thread
// prepares the pieces while the others wait, then hands them the pieces or
// word that there are none (on leaving, whatever it leaves by).
class Handoff {
 public:
  // The pieces to decode, or null when there are none.
  PieceDecoding* await() {
    phase_.wait(kPreparing);
    return phase_.load() == kDecoding ? decoding_ : nullptr;
  }

  void hand(PieceDecoding& decoding) {
    decoding_ = &decoding;
    phase_.store(kDecoding);
    phase_.notify_all();
  }

  void release() {
    int preparing = kPreparing;
    if (phase_.compare_exchange_strong(preparing, kNothing)) phase_.notify_all();
  }

 private:
  static constexpr int kPreparing = 0;
  static constexpr int kDecoding = 1;
  static constexpr int kNothing = 2;
  std::atomic<int> phase_{kPreparing};
  PieceDecoding* decoding_ = nullptr;
};

// What the calling thread prepares from the arrays found, kept until every
// thread has returned: the skeleton decoded, with its scenes' objects cut
// into pieces to decode.
struct Prepared {
  std::optional<Skeleton> skeleton;
  std::optional<Deferrals> deferrals;
  std::optional<Diagram> diagram;
  std::optional<PieceDecoding> decoding;
};

// False for a text whose layout the split cannot follow.
bool prepare(std::string_view json, const std::vector<ObjectsArray>& arrays, size_t pieceBytes,
             TextLifetime lifetime, Prepared& out) {
  if (arrays.empty()) return false;
  // The document without its scenes' objects, and where those lie.
  const Skeleton& skeleton = out.skeleton.emplace(json, arrays);
  Deferrals& deferrals = out.deferrals.emplace(skeleton);
  out.diagram = FastDecodeDeferringObjects(skeleton.text(), skeleton.readableAfter(), deferrals);
  if (!out.diagram || deferrals.unusual || !deferrals.tookEveryArray()) return false;
  auto scenes = scenesOf(*out.diagram, deferrals.lists);
  if (!scenes) return false;

  std::vector<Piece> pieces;
  for (size_t l = 0; l < deferrals.lists.size(); ++l) {
    const DeferredList& list = deferrals.lists[l];
    if (list.array) {
      cutArray(json, l, arrays[*list.array], pieces);
    } else {
      cutElements(l, list.elements, pieceBytes, pieces);
    }
  }
  out.decoding.emplace(json, skeleton.text(), deferrals.lists, std::move(*scenes),
                       std::move(pieces), out.diagram->records,
                       lifetime == TextLifetime::OutlivesRecords);
  return true;
}

}  // namespace

DecodingSplit DecodingSplitFor(size_t size) {
  if (size < kSmallestSplitText) return {};
  return {ThreadsFor(size, kTextPerThread, kMostThreads), kPieceBytes};
}

std::optional<Diagram> DecodeDiagramOnThreads(std::string_view json, size_t readableAfter,
                                              const DecodingSplit& split, TextLifetime lifetime) {
  const size_t pieceBytes = std::max<size_t>(split.pieceBytes, 1);
  const unsigned threads = std::max(split.threads, 1u);
  // The same threads scan the text and then decode its pieces, started
  // once for both.
  ObjectsArrayScan scan(json, pieceBytes, ScanSplit{threads, 0});
  Handoff handoff;
  Prepared prepared;
  bool piecesReady = false;
  const std::thread::id caller = std::this_thread::get_id();
  RunOnThreads(threads - 1, [&] {
    scan.run();
    if (std::this_thread::get_id() != caller) {
      if (PieceDecoding* decoding = handoff.await()) decoding->run();
      // The thread goes on to other work, or waits for more.
      ReleaseThreadDecodingRoom();
      return;
    }
    struct Release {
      Handoff& handoff;
      ~Release() { handoff.release(); }
    } release{handoff};
    piecesReady = prepare(json, scan.found(), pieceBytes, lifetime, prepared);
    if (!piecesReady) return;
    handoff.hand(*prepared.decoding);
    prepared.decoding->run();
  });
  if (!piecesReady) return FastDecodeDiagramOnOneThread(json, readableAfter, lifetime);
  // The skeleton took the text around the pieces, so a piece refused is
  // an element, or a text, that the whole decoding refuses.
  if (!prepared.decoding->succeeded()) return std::nullopt;
  return std::move(prepared.diagram);
}

}  // namespace wendlow
