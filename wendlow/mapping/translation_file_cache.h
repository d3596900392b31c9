#pragma once

#include <memory>
#include <string>

#include "wendlow/mapping/translation_table.h"

namespace wendlow {

// The table in the file at `path`, or null when the file cannot be opened.
// Conversions that read the file share what was read: it is read again only
// when the path names another file, or the file's size or times changed, so
// that an edit takes effect at the next conversion without each conversion
// parsing the file. A file changed in the last seconds is read every time,
// since a second change within the clock's step would leave its times alike.
// `settleSeconds` is how recent a change counts as lately.
std::shared_ptr<const TranslationTable> CurrentTranslationFile(const std::string& path,
                                                               int settleSeconds = 2);

}  // namespace wendlow
