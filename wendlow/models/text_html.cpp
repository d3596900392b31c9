#include <string_view>

#include "wendlow/base/number_text.h"
#include "wendlow/models/gliffy_object.h"

namespace wendlow {

std::string GliffyObject::TextHTML() const {
  if (!graphic || !graphic->Text()) return {};
  const GliffyText& text = *graphic->Text();
  // A wrapping label sits inside the shape; any other may run a little wider.
  const double width = Width + (std::string_view(text.Overflow) == "none" ? -3.0 : 6.0);

  std::string out;
  out.reserve(text.HTML.size() + 80);
  out += "<div style='width: ";
  appendFloatToString(out, width);
  out += "px;height:auto;word-break: break-word;'>";
  out += text.HTML;
  out += "</div>";
  return out;
}

}  // namespace wendlow
