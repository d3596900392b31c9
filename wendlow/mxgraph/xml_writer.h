#pragma once

#include <string>
#include <string_view>

#include "wendlow/mxgraph/mx_graph.h"

namespace wendlow {

// Appends `value` escaped for an XML attribute: & < > " ' tab LF CR as
// entities; characters outside the XML range and invalid UTF-8 bytes as
// U+FFFD.
void appendEscapedAttribute(std::string& out, std::string_view value);

// Appends the diagram name escaped for its attribute: & < > " ' as entities,
// tab, LF and CR raw; characters outside the XML range and invalid UTF-8
// bytes as U+FFFD, as in attribute values.
void appendEscapedDiagramName(std::string& out, std::string_view name);

// Appends the mxGraphModel element with its cells. `out` is made large
// enough for it as it goes, plus `extra` bytes the caller adds after it.
// A model of many cells is written on several threads.
void writeGraphModel(std::string& out, const MxGraphModel& model, size_t extra = 0);

// The two ways writeGraphModel writes, which give the same text; open for
// tests to compare. On threads, the cells are cut into ranges of
// `cellsPerRange`; each range is written aside by one of `threads` threads
// and copied into its place in the text, in order.
void writeGraphModelOnOneThread(std::string& out, const MxGraphModel& model, size_t extra);
void writeGraphModelOnThreads(std::string& out, const MxGraphModel& model, size_t extra,
                              unsigned threads, size_t cellsPerRange);

}  // namespace wendlow
