#include "wendlow/models/objects_array_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

#include "wendlow/base/work_threads.h"
#include "wendlow/models/scan_blocks.h"

namespace wendlow {

namespace {

using scan_blocks::BlockFunctions;
using scan_blocks::Brackets;
using scan_blocks::kBlock;
using scan_blocks::StringState;

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// Parts of a text shared out on threads: a few per thread, so that a
// thread started late still finds work, and none so small that its
// bookkeeping counts.
constexpr size_t kPartsPerThread = 4;
constexpr size_t kSmallestPart = size_t{256} << 10;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes [begin, end) of the text; `begin` is a multiple of the block and
// never follows a backslash, so no escape runs into a part.
struct Part {
  size_t begin = 0;
  size_t end = 0;
};

// The string and bracket state where a part begins.
struct PartStart {
  bool inString = false;
  int64_t depth = 0;
};

// What the first pass learns of a part from its quotes and brackets alone:
// whether its quotes leave a string open, and its brackets' net depth if it
// begins outside a string and if it begins inside one.
struct PartSummary {
  bool quotesOdd = false;
  int64_t depthFromOutside = 0;
  int64_t depthFromInside = 0;
};

// An array found in a part by a scan that began outside every array found.
// Open at the part's end when `close` is kNone; opened before the part
// began when `open` is kNone. `commas` are those after its elements, every
// one, at which it may be cut.
struct PartArray {
  size_t open = kNone;
  size_t close = kNone;
  int64_t depth = 0;
  std::vector<size_t> commas;
};

// The lows of a part: the closing brackets that bring the depth as low as
// it has been in the part, or lower. An array open where the part begins,
// at any depth, has its elements end at such brackets, and closes at one;
// so they tell, whatever that depth turns out to be, where it may be cut
// and where it closes. Kept as the levels the depth falls to, each with
// the bracket that first reached it, and the commas after the lows of
// every level in text order, a level's from its `firstComma` on. The part
// begins at the first level, with no bracket.
struct Level {
  int64_t depth = 0;
  size_t at = kNone;
  size_t firstComma = 0;
};

struct PartResult {
  std::vector<PartArray> arrays;
  std::vector<Level> levels;
  std::vector<size_t> lowCommas;
  bool lowsComplete = true;  // false when there were too many to keep
};

// Calls `f(blocks, count, offset)` for runs of up to `most` whole blocks
// of 64 bytes of the part, the last of the text padded with spaces, which
// change nothing.
template <class F>
void forEachRun(std::string_view json, const Part& part, size_t most, F&& f) {
  size_t at = part.begin;
  while (part.end - at >= kBlock) {
    const size_t count = std::min(most, (part.end - at) / kBlock);
    f(json.data() + at, count, at);
    at += count * kBlock;
  }
  if (at < part.end) {
    char tail[kBlock];
    std::fill(tail, tail + kBlock, ' ');
    std::copy(json.data() + at, json.data() + part.end, tail);
    f(tail, size_t{1}, at);
  }
}

PartSummary summarise(std::string_view json, const Part& part,
                      const BlockFunctions& blocks) noexcept {
  StringState strings;
  scan_blocks::DepthChange change;
  forEachRun(json, part, kNone / kBlock, [&](const char* p, size_t count, size_t) {
    blocks.measure(p, count, strings, change);
  });
  return {strings.inString(), change.fromOutside, change.fromInside};
}

// The second pass over one part, from its known string state and depth:
// the arrays as the scan finds them if no array found is open where the
// part begins, or else, with `openArrayDepth`, those of the array open
// there at that depth and after it; and, unless asked to follow an open
// array, the part's lows.
class PartScan {
 public:
  PartScan(std::string_view json, const Part& part, const PartStart& start,
           std::optional<int64_t> openArrayDepth, const BlockFunctions& blocks)
      : json_(json),
        part_(part),
        blocks_(blocks),
        strings_{start.inString ? ~uint64_t{0} : 0, false},
        depth_(start.depth),
        lowest_(start.depth),
        recordingLows_(!openArrayDepth),
        mostLows_((part.end - part.begin) / 64 + 64) {
    if (openArrayDepth) {
      current_ = PartArray{kNone, kNone, *openArrayDepth, {}};
    } else {
      result_.levels.push_back({start.depth, kNone, 0});
    }
  }

  PartResult run() {
    // The blocks' brackets are read a run at a time into a buffer that
    // stays in cache, then followed.
    Brackets read[kRun];
    forEachRun(json_, part_, kRun, [&](const char* p, size_t count, size_t at) {
      blocks_.read(p, count, strings_, read);
      for (size_t k = 0; k < count; ++k) block(read[k], at + k * kBlock);
    });
    if (current_) result_.arrays.push_back(std::move(*current_));
    return std::move(result_);
  }

 private:
  static constexpr size_t kRun = 64;

  void block(const Brackets& b, size_t at) {
    // Brackets are followed one by one only inside an array found, where
    // an array may open outside one, or where the depth may reach a low.
    const bool lowReachable = recordingLows_ && depth_ - b.closes <= lowest_;
    if (!current_ && b.square == 0 && !lowReachable) {
      depth_ += b.netDepth;
      return;
    }
    for (uint64_t events = b.open | b.close; events != 0; events &= events - 1) {
      const int i = __builtin_ctzll(events);
      if ((b.open >> i) & 1) {
        opened(at + static_cast<size_t>(i), (b.square >> i) & 1);
      } else {
        closed(at + static_cast<size_t>(i));
      }
    }
  }

  void opened(size_t at, bool square) {
    ++depth_;
    if (current_ || !square || !underObjectsKey(at)) return;
    current_ = PartArray{at, kNone, depth_, {}};
  }

  void closed(size_t at) {
    --depth_;
    if (recordingLows_ && depth_ <= lowest_) recordLow(at);
    if (!current_) return;
    if (depth_ == current_->depth) {
      // An element that is an object or an array ends here.
      const size_t comma = commaAfter(at + 1);
      if (comma != kNone) current_->commas.push_back(comma);
    } else if (depth_ < current_->depth) {
      current_->close = at;
      result_.arrays.push_back(std::move(*current_));
      current_.reset();
    }
  }

  void recordLow(size_t at) {
    if (result_.levels.size() + result_.lowCommas.size() >= mostLows_) {
      recordingLows_ = false;
      result_.lowsComplete = false;
      return;
    }
    if (depth_ < lowest_) {
      lowest_ = depth_;
      result_.levels.push_back({depth_, at, result_.lowCommas.size()});
    }
    const size_t comma = commaAfter(at + 1);
    if (comma != kNone) result_.lowCommas.push_back(comma);
  }

  // The comma after white space from `at`, if there is one.
  size_t commaAfter(size_t at) const {
    while (at < json_.size() && isSpace(json_[at])) ++at;
    return at < json_.size() && json_[at] == ',' ? at : kNone;
  }

  // Whether `"objects":` in any letter case, written plainly, comes
  // before the '[' at `at`.
  bool underObjectsKey(size_t at) const {
    size_t k = at;
    auto skipSpace = [&] {
      while (k > 0 && isSpace(json_[k - 1])) --k;
    };
    skipSpace();
    if (k == 0 || json_[k - 1] != ':') return false;
    --k;
    skipSpace();
    constexpr std::string_view kKey = "\"objects\"";
    if (k < kKey.size()) return false;
    const std::string_view key = json_.substr(k - kKey.size(), kKey.size());
    for (size_t i = 0; i < kKey.size(); ++i)
      if ((key[i] | 0x20) != (kKey[i] | 0x20)) return false;
    return true;
  }

  std::string_view json_;
  Part part_;
  const BlockFunctions& blocks_;
  StringState strings_;
  int64_t depth_;
  int64_t lowest_;
  bool recordingLows_;
  size_t mostLows_;
  std::optional<PartArray> current_;
  PartResult result_;
};

// Parts of about `partBytes`, each beginning at a block and not after a
// backslash.
std::vector<Part> partsOf(std::string_view json, size_t partBytes) {
  partBytes = std::max(kBlock, (partBytes + kBlock - 1) / kBlock * kBlock);
  std::vector<Part> parts;
  size_t begin = 0;
  while (begin < json.size()) {
    size_t end = begin + std::min(partBytes, json.size() - begin);
    while (end < json.size() && json[end - 1] == '\\') end = std::min(end + kBlock, json.size());
    parts.push_back({begin, end});
    begin = end;
  }
  if (parts.empty()) parts.push_back({0, 0});
  return parts;
}

// Both passes over the parts, on however many threads run it. A thread
// takes a part, summarises it, waits until the summaries of the parts
// before it tell where it begins, and gives it its second pass while its
// bytes are still in the processor's cache.
class PartedScan {
 public:
  PartedScan(std::string_view json, std::vector<Part> parts, const BlockFunctions& blocks)
      : json_(json),
        blocks_(blocks),
        parts_(std::move(parts)),
        summaries_(parts_.size()),
        summarised_(parts_.size(), false),
        starts_(parts_.size()),
        results_(parts_.size()) {}

  void run() {
    for (size_t k = next_++; k < parts_.size(); k = next_++) {
      // The last part's summary would tell where a part after it begins.
      if (k + 1 < parts_.size()) {
        summaries_[k] = summarise(json_, parts_[k], blocks_);
        settle(k);
      }
      for (size_t known = startsKnown_.load(); known <= k; known = startsKnown_.load())
        startsKnown_.wait(known);
      try {
        results_[k] = PartScan(json_, parts_[k], starts_[k], std::nullopt, blocks_).run();
      } catch (...) {
        const std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
      if (scanned_.fetch_add(1) + 1 == parts_.size()) scanned_.notify_all();
    }
  }

  // Returns once every part has had its second pass, and throws what a
  // pass threw.
  void awaitScanned() {
    for (size_t done = scanned_.load(); done < parts_.size(); done = scanned_.load())
      scanned_.wait(done);
    if (error_) std::rethrow_exception(error_);
  }

  size_t parts() const { return parts_.size(); }
  const Part& part(size_t k) const { return parts_[k]; }
  const PartStart& start(size_t k) const { return starts_[k]; }
  const PartResult& result(size_t k) const { return results_[k]; }
  const BlockFunctions& blocks() const { return blocks_; }
  std::string_view json() const { return json_; }

 private:
  // Part k summarised: the starts of the parts after it that all the
  // summaries before them now tell.
  void settle(size_t k) {
    const std::lock_guard lock(mutex_);
    summarised_[k] = true;
    size_t known = startsKnown_.load();
    for (; known < parts_.size() && summarised_[known - 1]; ++known) {
      const PartSummary& s = summaries_[known - 1];
      const PartStart& before = starts_[known - 1];
      starts_[known].inString = before.inString != s.quotesOdd;
      starts_[known].depth =
          before.depth + (before.inString ? s.depthFromInside : s.depthFromOutside);
    }
    startsKnown_.store(known);
    startsKnown_.notify_all();
  }

  std::string_view json_;
  const BlockFunctions& blocks_;
  std::vector<Part> parts_;
  std::vector<PartSummary> summaries_;
  std::vector<bool> summarised_;  // guarded by mutex_
  std::vector<PartStart> starts_;
  std::vector<PartResult> results_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> startsKnown_{1};  // the first part's start is the text's
  std::atomic<size_t> scanned_{0};
  std::mutex mutex_;
  std::exception_ptr error_;  // guarded by mutex_
};

// The parts' findings joined in text order: the arrays found, with cuts
// chosen among their commas, each after at least `pieceBytes` since the
// array opened or was last cut.
class Joining {
 public:
  Joining(std::string_view json, size_t pieceBytes) : json_(json), pieceBytes_(pieceBytes) {}

  void add(const PartedScan& scan, size_t k) {
    const PartResult& result = scan.result(k);
    if (!open_) return addArrays(result.arrays, 0);
    // An array open where the part begins: it closes at the first low
    // below its depth, and its elements end at the lows of its depth.
    const int64_t depth = open_->depth;
    const auto& levels = result.levels;
    auto closing = std::partition_point(levels.begin(), levels.end(),
                                        [&](const Level& level) { return level.depth >= depth; });
    if (closing == levels.end() && !result.lowsComplete) return addFollowing(scan, k);
    if (closing != levels.begin() && std::prev(closing)->depth == depth) {
      const auto& commas = result.lowCommas;
      const size_t end = closing == levels.end() ? commas.size() : closing->firstComma;
      takeCommas(commas.begin() + static_cast<ptrdiff_t>(std::prev(closing)->firstComma),
                 commas.begin() + static_cast<ptrdiff_t>(end));
    }
    if (closing == levels.end()) return;
    closeArray(closing->at);
    addArrays(result.arrays, closing->at + 1);
  }

  std::vector<ObjectsArray> found() && { return std::move(found_); }

 private:
  struct OpenArray {
    ObjectsArray array;
    int64_t depth = 0;
    size_t lastCut = 0;
  };

  // A part whose lows ran out before the open array closed: scanned again
  // following that array.
  void addFollowing(const PartedScan& scan, size_t k) {
    const PartResult again =
        PartScan(json_, scan.part(k), scan.start(k), open_->depth, scan.blocks()).run();
    const PartArray& continued = again.arrays.front();
    takeCommas(continued.commas.begin(), continued.commas.end());
    if (continued.close == kNone) return;
    closeArray(continued.close);
    addArrays(again.arrays, continued.close + 1);
  }

  // The arrays a part found that open at `from` or after.
  void addArrays(const std::vector<PartArray>& arrays, size_t from) {
    for (const PartArray& array : arrays) {
      if (array.open == kNone || array.open < from) continue;
      open_ = OpenArray{{array.open, 0, {}}, array.depth, array.open};
      takeCommas(array.commas.begin(), array.commas.end());
      if (array.close != kNone) closeArray(array.close);
    }
  }

  void closeArray(size_t at) {
    open_->array.close = at;
    found_.push_back(std::move(open_->array));
    open_.reset();
  }

  size_t nextWanted() const {
    return open_->lastCut > kNone - pieceBytes_ ? kNone : open_->lastCut + pieceBytes_;
  }

  void cutAt(size_t comma) {
    open_->array.cuts.push_back(comma);
    open_->lastCut = comma;
  }

  // Cuts among `commas` (ascending, all after the last cut).
  void takeCommas(std::vector<size_t>::const_iterator it, std::vector<size_t>::const_iterator end) {
    for (;; ++it) {
      it = std::lower_bound(it, end, nextWanted());
      if (it == end) return;
      cutAt(*it);
    }
  }

  std::string_view json_;
  size_t pieceBytes_;
  std::optional<OpenArray> open_;
  std::vector<ObjectsArray> found_;
};

size_t partBytesFor(size_t size, const ScanSplit& split) {
  if (split.partBytes != 0) return split.partBytes;
  if (split.threads <= 1) return std::max<size_t>(size, 1);
  const size_t parts = size_t{split.threads} * kPartsPerThread;
  return std::max(kSmallestPart, (size + parts - 1) / parts);
}

}  // namespace

struct ObjectsArrayScan::Parts {
  Parts(std::string_view json, size_t pieceBytes, const ScanSplit& split)
      : scan(json, partsOf(json, partBytesFor(json.size(), split)),
             scan_blocks::FunctionsOf(split.reader)),
        pieceBytes(pieceBytes),
        threads(static_cast<unsigned>(
            std::clamp<size_t>(scan.parts(), 1, std::max(split.threads, 1u)))) {}

  PartedScan scan;
  size_t pieceBytes;
  unsigned threads;
};

ObjectsArrayScan::ObjectsArrayScan(std::string_view json, size_t pieceBytes, const ScanSplit& split)
    : parts_(std::make_unique<Parts>(json, pieceBytes, split)) {}

ObjectsArrayScan::~ObjectsArrayScan() = default;

unsigned ObjectsArrayScan::threads() const { return parts_->threads; }

void ObjectsArrayScan::run() { parts_->scan.run(); }

std::vector<ObjectsArray> ObjectsArrayScan::found() {
  PartedScan& scan = parts_->scan;
  scan.awaitScanned();
  Joining joining(scan.json(), parts_->pieceBytes);
  for (size_t k = 0; k < scan.parts(); ++k) joining.add(scan, k);
  return std::move(joining).found();
}

std::vector<ObjectsArray> FindObjectsArrays(std::string_view json, size_t pieceBytes,
                                            const ScanSplit& split) {
  ObjectsArrayScan scan(json, pieceBytes, split);
  RunOnThreads(scan.threads() - 1, [&] { scan.run(); });
  return scan.found();
}

}  // namespace wendlow
