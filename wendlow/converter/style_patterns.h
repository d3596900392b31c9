#pragma once

#include <re2/re2.h>

namespace wendlow {

// Compiled once; read-only afterwards, shared by all conversions.
const RE2& rotationPattern();  // rotation=(\-?\w+)
const RE2& pageIDPattern();    // pageId=([^&]+)
const RE2& namePattern();      // name=([^&]+)

}  // namespace wendlow
