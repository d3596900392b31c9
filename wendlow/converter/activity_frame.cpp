#include <string>
#include <string_view>

#include "wendlow/base/number_text.h"
#include "wendlow/converter/object_conversion.h"

namespace wendlow {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

void applyActivityFrameRule(ObjectConversion& conv, GliffyText& text) {
  fixFrameTextBorder(conv.obj, conv.style);
  // The frame's title sits in its top-left tab, never in the middle.
  std::string labelStyle = text.GetStyle(0, 0);
  replaceAll(labelStyle, "verticalAlign=middle", "verticalAlign=top");
  conv.style += labelStyle;
}

void fixFrameTextBorder(GliffyObject& obj, std::string& style) {
  if (obj.TextObject() == nullptr) return;
  // Asked a second time for its width: each lookup moves a text nested below a
  // child once more, and the frame's label position follows from that.
  const GliffyObject* text = obj.TextObject();
  if (text == nullptr) return;
  // The translated frame style reserves a fixed 32 for the label column; the
  // label's own width fits it better. The ";" after the number stays.
  constexpr std::string_view kFixedBorder = "labelX=32";
  const size_t pos = style.find(kFixedBorder);
  if (pos == std::string::npos) return;
  std::string border = "labelX=";
  border += floatToString(1.1 * text->Width);
  style.replace(pos, kFixedBorder.size(), border);
}

}  // namespace wendlow
