#pragma once

#include <memory>

#include "wendlow/converter/gliffy_diagram_converter.h"

namespace wendlow {

// Drops a finished converter, whose result the caller has taken already. A
// large one (its records and cells take milliseconds to free) goes on a
// thread of the library's own, so that the caller has the result without
// waiting for it; at most one waits there at a time, and while one does,
// the next is dropped on the calling thread. The thread finishes what it
// holds when the program ends.
void ReleaseConverter(std::unique_ptr<GliffyDiagramConverter> converter);

}  // namespace wendlow
