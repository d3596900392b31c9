#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "wendlow/models/diagram.h"

namespace wendlow {

// How a large text is decoded on several threads: the objects of its
// scenes, nearly all of such a text, are shared out in pieces of about
// `pieceBytes` among `threads` threads, the calling one included.
struct DecodingSplit {
  unsigned threads = 1;
  size_t pieceBytes = 0;
};

// The split for a text of `size` bytes on this machine; one thread for a
// text too small to gain from more.
DecodingSplit DecodingSplitFor(size_t size);

// FastDecodeDiagram's decoding with the scenes' objects decoded as `split`
// says, each piece on its own parser: the same records in the same order,
// and empty for the same texts. A text whose layout the split cannot
// follow, such as a scene with its objects written twice, is decoded on
// the calling thread alone. The records of every thread live as long as
// the diagram's hold on its records; with TextLifetime::OutlivesRecords
// they point into `json` as FastDecodeDiagram's would.
std::optional<Diagram> DecodeDiagramOnThreads(std::string_view json, size_t readableAfter,
                                              const DecodingSplit& split,
                                              TextLifetime lifetime = TextLifetime::Shorter);

}  // namespace wendlow
