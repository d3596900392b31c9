#include "wendlow/models/diagram_decoder.h"

namespace wendlow {

Result<Diagram> DecodeDiagram(std::string_view) { return fail("unimplemented"); }

}  // namespace wendlow
