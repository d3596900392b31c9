#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace wendlow {

// Writes a piece's text into `text`, which comes empty but with the room an
// earlier piece left in it.
using WritePiece = std::function<void(size_t piece, std::string& text)>;

struct PiecesLaid {
  size_t end;         // the first piece not laid
  size_t bytes;       // what the laid ones take
  size_t unfitBytes;  // the text of the first piece that did not fit, or 0
};

// Writes the pieces from `first` to `count` on `threads` threads, the calling
// one included, and lays their texts one after the other from the start of
// `room`, in order, as far as they fit. Each thread writes the next piece
// aside; the places are settled in order by whichever thread writes the
// last piece missing before them, and that thread copies the pieces in, so
// the others go on writing and wait on no one. Only when many written
// pieces wait for one before them does a thread wait, which keeps the texts
// aside few.
PiecesLaid LayPieces(size_t first, size_t count, std::span<char> room, unsigned threads,
                     const WritePiece& write);

}  // namespace wendlow
