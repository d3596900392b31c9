#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyLabelSection(ObjectConversion& conv) {
  conv.style += "html=1;nl2Br=0;";
  // A line's texts are cells of their own.
  if (conv.obj.isLine()) return;

  // Only the text object's own graphic labels; one reached through a child's
  // graphic has none.
  GliffyObject& textObject = *conv.textObject;
  if (!textObject.graphic || !textObject.graphic->Text()) return;
  GliffyText& text = *textObject.graphic->Text();

  if (conv.obj.isSwimlane()) {
    text.SetForceTopPaddingShift(true);
    text.SetVAlign("middle");
  }
  conv.cell->Value = textObject.TextHTML();
  conv.obj.adjustTextPos(textObject);

  if (conv.obj.ContainsTextBracket()) {
    applyActivityFrameRule(conv, text);
  } else if (&textObject == &conv.obj || conv.obj.isChevron()) {
    text.AppendStyle(conv.style, 0, 0);
  } else {
    text.AppendStyle(conv.style, textObject.X, textObject.Y);
  }
}

}  // namespace wendlow
