/*
 * Compiles its three patterns during static initialisation, so no other file's static initialiser
 * may call the accessors.
 */
#include "wendlow/converter/style_patterns.h"

namespace wendlow {

namespace {
const RE2 kRotation(R"(rotation=(\-?\w+))");
const RE2 kPageID(R"(pageId=([^&]+))");
const RE2 kName(R"(name=([^&]+))");
}  // namespace

const RE2& rotationPattern() { return kRotation; }
const RE2& pageIDPattern() { return kPageID; }
const RE2& namePattern() { return kName; }

}  // namespace wendlow
