#include "wendlow/mxgraph/xml_writer.h"

namespace wendlow {

void appendEscapedAttribute(std::string&, std::string_view) {}
void writeGraphModel(std::string&, const MxGraphModel&) {}

}  // namespace wendlow
