#pragma once

#include <optional>
#include <string_view>

#include "wendlow/models/diagram.h"

namespace wendlow {

// Decodes the common document, one that is valid JSON in valid UTF-8 of
// modest nesting and decodes without error, on top of simdjson's parser,
// into the same records as the step-by-step decoder. Empty for any text it
// does not handle (an error included): the caller decodes that text the
// step-by-step way, which also words any error.
std::optional<Diagram> FastDecodeDiagram(std::string_view json);

}  // namespace wendlow
