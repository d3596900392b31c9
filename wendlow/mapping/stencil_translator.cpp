#include "wendlow/mapping/stencil_translator.h"

namespace wendlow {

std::string StencilTranslator::Translate(std::string_view, std::string_view) { return {}; }
void StencilTranslator::load() {}

}  // namespace wendlow
