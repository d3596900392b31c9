#pragma once

#include <string>
#include <string_view>

#include "wendlow/base/error.h"

namespace wendlow::server {

// The JSON body of /api/convert.
struct apiRequest {
  std::string Data;
};

// The JSON reply of /api/convert.
struct apiResponse {
  std::string XML;
  std::string Warn;
};

// Reads the first JSON value of the body (anything after it is ignored): an
// object whose "data" member (any letter case, the last one wins) is a
// string or null, or null itself.
Result<apiRequest> readApiRequest(std::string_view body);

// Reads the body as readApiRequest does, but decodes the "data" string over
// the body itself instead of copying it: the result points into `body`, or
// into `spill` in the rare case that decoding makes the text longer (invalid
// UTF-8 bytes become U+FFFD). Empty when there is no data. `body` is changed.
Result<std::string_view> readApiDataInPlace(std::string& body, std::string& spill);

// Appends a JSON string literal, safe to embed in HTML: "<", ">", "&",
// U+2028 and U+2029 escaped, every invalid UTF-8 byte written as \ufffd.
void appendJsonString(std::string& out, std::string_view text);

// `{"xml":"..."}` (with "warning" only when not empty) and a line feed.
std::string encodeApiResponse(const apiResponse& response);

}  // namespace wendlow::server
