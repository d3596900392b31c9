#pragma once

// The objects-array scan's reading of a text 64 bytes at a time: one bit
// per byte for its brackets, and which of them lie inside strings, carried
// from block to block. Read by the fastest code this processor runs, or by
// the code any x86-64 (or other) processor runs.

#include <cstddef>
#include <cstdint>

namespace wendlow::scan_blocks {

constexpr size_t kBlock = 64;

// One bit per byte of a block of 64 bytes.
struct ByteMasks {
  uint64_t quote = 0;
  uint64_t backslash = 0;
  uint64_t square = 0;  // '['
  uint64_t curly = 0;   // '{'
  uint64_t close = 0;   // ']' and '}'
};

// Where reading stands between two blocks. A quote after an odd run of
// backslashes opens or closes no string, wherever the run is.
struct StringState {
  uint64_t inStringBefore = 0;  // all ones when the last byte read is in a string
  bool escapeNext = false;      // the next byte follows an odd run of backslashes

  bool inString() const { return inStringBefore != 0; }
};

// A block's brackets: those outside strings, and all of them.
struct Brackets {
  uint64_t square = 0;   // '[' outside strings
  uint64_t open = 0;     // '[' and '{' outside strings
  uint64_t close = 0;    // ']' and '}' outside strings
  int32_t closes = 0;    // of `close`
  int32_t netDepth = 0;  // of `open` less `closes`
};

// The net depth of brackets in some blocks if they are read from outside a
// string, and if read from inside one.
struct DepthChange {
  int64_t fromOutside = 0;
  int64_t fromInside = 0;
};

enum class BlockReader { kBest, kPortable, kAvx2, kAvx512 };

// The readings of `blocks` blocks from `p` on, from `state`, which they
// carry on: each block's brackets into `out`, or just their depth change
// added to `change`.
struct BlockFunctions {
  void (*read)(const char* p, size_t blocks, StringState& state, Brackets* out);
  void (*measure)(const char* p, size_t blocks, StringState& state, DepthChange& change);
};

// Whether this processor runs `reader` (kBest and kPortable: always).
bool Runs(BlockReader reader);

// The functions of `reader` (kBest: the fastest this processor runs).
const BlockFunctions& FunctionsOf(BlockReader reader);

}  // namespace wendlow::scan_blocks
