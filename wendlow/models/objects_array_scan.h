#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "wendlow/models/scan_blocks.h"

namespace wendlow {

// An array under a key spelled "objects", found by a scan of the text's
// strings and brackets rather than parsed: where it opens and closes, and
// commas between its elements at which it may be cut into pieces.
struct ObjectsArray {
  size_t open = 0;           // offset of its '['
  size_t close = 0;          // offset of its ']'
  std::vector<size_t> cuts;  // offsets of commas between elements, ascending
};

// How the scan shares a text out: in parts of about `partBytes` (0: as many
// parts as suit the threads), on up to `threads` threads, the calling one
// included, reading blocks with `reader`. The result is the same for every
// split.
struct ScanSplit {
  unsigned threads = 1;
  size_t partBytes = 0;
  scan_blocks::BlockReader reader = scan_blocks::BlockReader::kBest;
};

// The outermost such arrays, in text order, each with a cut after about
// every `pieceBytes` of its elements (a cut falls only after an element
// that is an object or an array). The text is read exactly as JSON only
// when it is valid JSON; for any other text the result is a guess, to be
// checked by decoding.
std::vector<ObjectsArray> FindObjectsArrays(std::string_view json, size_t pieceBytes,
                                            const ScanSplit& split = {});

// The same scan in steps, for a caller that runs it on threads it has
// started for more work: run() on each of up to threads() threads, the
// calling one included, then found() on one of them, which waits for the
// runs' parts to be scanned (not for the runs to return).
class ObjectsArrayScan {
 public:
  ObjectsArrayScan(std::string_view json, size_t pieceBytes, const ScanSplit& split);
  ~ObjectsArrayScan();

  unsigned threads() const;
  void run();
  std::vector<ObjectsArray> found();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace wendlow
