/*
 * Compiles the label patterns, which share one set of options, during start-up.
 */
#include "wendlow/models/text_patterns.h"

namespace wendlow {

namespace {

RE2::Options patternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  // A pattern that fails to compile prints nothing; only its ok() tells.
  options.set_log_errors(false);
  return options;
}

}  // namespace

const RE2 spanPattern(R"re(<span style="(.*?)">)re", patternOptions());
const RE2 textAlign(R"re(.*(text-align: ?(left|center|right);).*)re", patternOptions());
const RE2 textAlignToDraw(R"re(style="text-align:\s?(left|center|right);")re", patternOptions());
const RE2 lineHeight(R"re(.*(line-height: .*px;).*)re", patternOptions());

}  // namespace wendlow
