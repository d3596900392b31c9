#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wendlow/base/error.h"

namespace wendlow::server {

// The JSON body of /api/convert.
struct apiRequest {
  std::string Data;
  bool AllPages = false;  // every page of a document drawn in pages
};

// The JSON reply of /api/convert.
struct apiResponse {
  std::string XML;
  std::string Warn;
};

// Reads the first JSON value of the body (anything after it is ignored): an
// object whose "data" member is a string or null and whose "allPages" member
// is true, false or null (keys in any letter case, the last one wins), or
// null itself.
Result<apiRequest> readApiRequest(std::string_view body);

// The same request with its document left where it stands.
struct apiRequestView {
  std::string_view Data;
  bool AllPages = false;
};

// Reads the body as readApiRequest does, but decodes the "data" string over
// the body itself instead of copying it: Data points into `body`, or into
// `spill` in the rare case that decoding makes the text longer (invalid
// UTF-8 bytes become U+FFFD). Data is empty when there is none. `body` is changed.
Result<apiRequestView> readApiDataInPlace(std::string& body, std::string& spill);

// Appends a JSON string literal, safe to embed in HTML: "<", ">", "&",
// U+2028 and U+2029 escaped, every invalid UTF-8 byte written as \ufffd.
void appendJsonString(std::string& out, std::string_view text);

// `{"xml":"..."}` (with "warning" only when not empty) and a line feed.
std::string encodeApiResponse(const apiResponse& response);
// The same reply, written once; the response's XML text is taken and
// freed. It is written into `buffer` (say, the request's body, no longer
// read) when that has room and is at most twice the reply's size, else into
// a buffer of its own. A short XML text is escaped in one pass, into room
// that may turn out too large; a longer one, or one for which `buffer` has
// room only when measured, is measured first.
std::string encodeApiResponse(apiResponse&& response, std::string&& buffer = {});

// Told where the reply is being written, how long it is, and how many of its
// first bytes are final: first once its buffer is known, then each time
// more are written. Bytes it was told of do not change; the reply returned
// is that buffer. A short reply, written in one pass, is not told of.
using ReplyProgress = std::function<void(const char* reply, size_t size, size_t final)>;
// encodeApiResponse that tells `progress` how far it has got.
std::string encodeApiResponse(apiResponse&& response, std::string&& buffer,
                              const ReplyProgress& progress);

}  // namespace wendlow::server
