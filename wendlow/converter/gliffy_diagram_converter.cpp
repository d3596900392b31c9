#include "wendlow/converter/gliffy_diagram_converter.h"

namespace wendlow {

GliffyDiagramConverter::GliffyDiagramConverter(std::string_view s) : diagramString_(s) {}
Result<std::string> GliffyDiagramConverter::GraphXML() { return fail("unimplemented"); }
void GliffyDiagramConverter::retire(std::unique_ptr<GliffyObject> object) { retired_.push_back(std::move(object)); }
Result<std::unique_ptr<GliffyDiagramConverter>> NewGliffyDiagramConverter(std::string_view s) {
  std::unique_ptr<GliffyDiagramConverter> c(new GliffyDiagramConverter(s));
  return c;
}

}  // namespace wendlow
