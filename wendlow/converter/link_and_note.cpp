#include "wendlow/converter/object_conversion.h"

namespace wendlow {

void applyLinkAndNoteSection(ObjectConversion&) {}
std::optional<LightboxInfo> extractLightboxDataFromGliffyUrl(std::string_view) { return std::nullopt; }
GliffyObject* getGliffyPopup(const GliffyObject&) { return nullptr; }

}  // namespace wendlow
