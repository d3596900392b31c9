#pragma once

#include <string_view>

#include "wendlow/base/error.h"
#include "wendlow/models/diagram.h"

namespace wendlow {

// Decodes a Gliffy JSON text into a Diagram, running the decoding hooks of
// objects, texts and orders. Fails on malformed JSON, nesting deeper than
// 10000, or a member of the wrong JSON kind; the error says what and where.
// `readableAfter` bytes past the end of the text may be read, never written;
// enough of them spare the fast path a padded copy of the text.
Result<Diagram> DecodeDiagram(std::string_view json, size_t readableAfter = 0,
                              TextLifetime lifetime = TextLifetime::Shorter);

// The same, always step by step with the JSON reader, never through the
// fast path that DecodeDiagram tries first; both give the same records.
Result<Diagram> DecodeDiagramStepByStep(std::string_view json);

}  // namespace wendlow
