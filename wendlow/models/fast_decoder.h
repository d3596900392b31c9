#pragma once

#include <optional>
#include <string_view>

#include "wendlow/models/diagram.h"

namespace wendlow {

// Decodes the common document, one that is valid JSON in valid UTF-8 of
// modest nesting and decodes without error, into the same records as the
// step-by-step decoder: simdjson finds where the text's tokens start, and
// the records are read from those tokens in one pass, with no tree in
// between. Empty for any text it does not handle (an error included): the
// caller decodes that text the step-by-step way, which also words any
// error. With `readableAfter`
// bytes past the end of the text that may be read (never written), enough
// for the parser's padding, the text is read where it stands, not copied.
std::optional<Diagram> FastDecodeDiagram(std::string_view json, size_t readableAfter = 0,
                                         TextLifetime lifetime = TextLifetime::Shorter);

}  // namespace wendlow
