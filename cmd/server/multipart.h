#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wendlow/base/error.h"

namespace wendlow::server {

// A header value such as a Content-Type or Content-Disposition: the type in
// lower case and its parameters (names in lower case; RFC 2231 "name*" forms
// decoded into "name", winning over the plain form).
struct MediaType {
  std::string type;
  std::vector<std::pair<std::string, std::string>> params;

  const std::string* param(std::string_view name) const;
};

Result<MediaType> parseMediaType(std::string_view value);

// The boundary of a "multipart/form-data" Content-Type.
Result<std::string> formBoundary(std::string_view contentType);

struct FormFile {
  std::string field;
  std::string filename;      // reduced to its last "/"-separated element
  std::string_view content;  // points into the parsed body
};

struct FormValue {
  std::string field;
  std::string_view value;  // points into the parsed body
};

struct MultipartForm {
  std::vector<FormValue> values;
  std::vector<FormFile> files;

  // The first file of a field, or nullptr.
  const FormFile* firstFile(std::string_view field) const;
};

// Parses a whole multipart/form-data body held in memory. A part whose
// disposition names no field is skipped; a part without a file name is a
// plain value. `truncated` says the body was cut at a size limit: running out
// of bytes then reads as "http: request body too large".
Result<MultipartForm> parseMultipartForm(std::string_view body, std::string_view boundary,
                                         bool truncated = false);

// The last element of a "/"-separated path, as a file name.
std::string baseName(std::string_view path);

}  // namespace wendlow::server
