#include "wendlow/mxgraph/mx_graph.h"

namespace wendlow {

MxGraph::MxGraph() {}
std::string MxGraph::NextID() { return {}; }
void MxGraph::ReserveID(const std::string&) {}
bool MxGraph::ClaimID(const std::string&) { return true; }
void MxGraph::AddCell(const std::shared_ptr<MxCell>&, const std::shared_ptr<MxCell>&) {}
bool MxGraph::HasCell(std::string_view) const { return false; }
void MxGraph::NormalizeOrigin() {}
Result<std::string> MxGraph::ToXML(std::string_view, std::string_view, bool, bool, double, double) { return fail("unimplemented"); }
std::string joinStyle(std::initializer_list<std::string_view>) { return {}; }

}  // namespace wendlow
