#include "wendlow/converter/object_conversion.h"

namespace wendlow {

std::string getStyleValue(const MxCell*, std::string_view, std::string_view defaultValue) { return std::string(defaultValue); }

}  // namespace wendlow
