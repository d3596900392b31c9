#include "wendlow/models/gliffy_object.h"

namespace wendlow {

std::string_view GetType(const Graphic*) { return "Unwknown"; }
bool GliffyObject::isGroup() const { return false; }
bool GliffyObject::isLine() const { return false; }
bool GliffyObject::isText() const { return false; }
bool GliffyObject::isLink() const { return false; }
bool GliffyObject::isUml() const { return false; }
bool GliffyObject::isSwimlane() const { return false; }
bool GliffyObject::isSelection() const { return false; }
bool GliffyObject::isMindmap() const { return false; }
bool GliffyObject::isVennCircle() const { return false; }
bool GliffyObject::isDeeplyNestedLink() const { return false; }
bool GliffyObject::IsSubRoutine() const { return false; }
bool GliffyObject::IsUnrecognizedGraphicType() const { return false; }
bool GliffyObject::GradientIgnored() const { return false; }
bool GliffyObject::IsUseFillColorForStroke() const { return false; }
bool GliffyObject::ContainsTextBracket() const { return false; }
bool GliffyObject::ForceConstraints() const { return false; }
Graphic* GliffyObject::firstChildGraphic() const { return nullptr; }
Graphic* GliffyObject::GraphicOrChildGraphic() const { return graphic.get(); }
GliffyObject* GliffyObject::TextObject() { return nullptr; }
GliffyObject* GliffyObject::textObjectWithOffset(double, double) { return nullptr; }
std::string GliffyObject::AdjustedLink() const { return {}; }
void GliffyObject::collectDeepLink(std::string&) const {}
std::string GliffyObject::GradientColor() const { return "#FFFFFF"; }
std::string GliffyObject::UMLSequenceCombinedFragmentText() const { return {}; }

}  // namespace wendlow
