#pragma once

#include <string>
#include <string_view>

namespace wendlow::server {

// The download's base name for an uploaded file name: "diagram" for an
// empty name, the last extension and every double quote removed.
std::string safeName(std::string_view name);

// The Content-Disposition value of the download converted from an upload
// named `uploadedName`: the name after its last "/" or "\", without control
// or bidirectional-control characters, with ".drawio" in place of its
// extension. An ASCII `filename` always; `filename*` (UTF-8, percent-encoded)
// beside it only when that ASCII form had to change the name.
std::string downloadDisposition(std::string_view uploadedName);

}  // namespace wendlow::server
