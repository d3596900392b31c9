/*
 * Keeps the text and depth limit given at construction; every other method here returns a failure
 * at once, whatever the text holds, so a caller meets the error on its first call.
 */
#include "wendlow/models/json_reader.h"

namespace wendlow {

JsonReader::JsonReader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}
Result<JsonReader::Kind> JsonReader::peekKind() { return fail("unimplemented"); }
Result<void> JsonReader::beginObject() { return fail("unimplemented"); }
// The string parameter is unnamed and never written, so the caller's buffer keeps its earlier
// contents.
Result<bool> JsonReader::nextMember(std::string&) { return fail("unimplemented"); }
Result<void> JsonReader::beginArray() { return fail("unimplemented"); }
Result<bool> JsonReader::nextElement() { return fail("unimplemented"); }
Result<void> JsonReader::readString(std::string&) { return fail("unimplemented"); }
Result<std::string_view> JsonReader::readNumberText() { return fail("unimplemented"); }
Result<bool> JsonReader::readBool() { return fail("unimplemented"); }
Result<void> JsonReader::readNull() { return fail("unimplemented"); }
Result<std::string_view> JsonReader::skipValue() { return fail("unimplemented"); }
Result<void> JsonReader::expectEnd() { return fail("unimplemented"); }

}  // namespace wendlow
