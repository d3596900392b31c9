#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cmd/server/download_name.h"
#include "cmd/server/http_message.h"
#include "wendlow/base/error.h"

namespace wendlow::server {

// Largest upload body read; the rest of a larger one is refused.
inline constexpr size_t uploadBodyLimit = 10 << 20;

struct ConvertResult {
  std::string xml;
  std::string warn;  // what the conversion left out, or empty
  std::optional<Error> err;
};

// One Gliffy JSON text to draw.io XML, logging each step; with `allPages`
// every page of a document drawn in pages.
// `readableAfter`: bytes past the end of the text that may be read (see
// ConvertOptions::readableAfterText).
ConvertResult convert(std::string_view gliffyJSON, bool allPages = false, size_t readableAfter = 0);

Response uploadHandler(const Request& request);
Response uploadConvertHandler(const Request& request);
Response apiConvertHandler(const Request& request);
// The same, decoding the body's document in place (the body is changed).
Response apiConvertHandler(Request& request);
Response openAPIDocumentHandler(const Request& request);
Response swaggerUIHandler(const Request& request);

}  // namespace wendlow::server
