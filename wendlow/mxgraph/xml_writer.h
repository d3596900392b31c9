#pragma once

#include <string>
#include <string_view>

#include "wendlow/mxgraph/mx_graph.h"

namespace wendlow {

// Appends `value` escaped for an XML attribute: & < > " ' tab LF CR as
// entities; characters outside the XML range and invalid UTF-8 bytes as
// U+FFFD.
void appendEscapedAttribute(std::string& out, std::string_view value);

// Appends the mxGraphModel element with its cells.
void writeGraphModel(std::string& out, const MxGraphModel& model);

}  // namespace wendlow
