/*
 * Serves each lookup from the shared table if constructed with one, otherwise from the file's
 * table, loaded under call_once so that concurrent first lookups share one load.
 */
#include "wendlow/mapping/stencil_translator.h"

#include <utility>

#include "wendlow/mapping/translation_file_cache.h"

namespace wendlow {

StencilTranslator::StencilTranslator(std::shared_ptr<const TranslationTable> shared)
    : shared_(std::move(shared)), usesShared_(true) {}

std::string_view StencilTranslator::Translate(std::string_view uid, std::string_view tid) {
  // A null shared table gives empty text without trying the file.
  if (usesShared_) return shared_ ? shared_->Lookup(uid, tid) : std::string_view();
  std::call_once(once_, [this] { load(); });
  if (!translations_) return {};
  return translations_->Lookup(uid, tid);
}

void StencilTranslator::load() { translations_ = CurrentTranslationFile(path_); }

}  // namespace wendlow
