// The upload path: the first line is the request's Content-Type, the rest
// its body. The form parser returns parts that lie inside the body, and the
// upload handler answers with a status it documents and a download name that
// is one safe header value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/server/handlers.h"
#include "cmd/server/logger.h"
#include "cmd/server/multipart.h"
#include "fuzz/xml_check.h"

namespace {

using wendlow::fuzz::failWith;

// An empty view passes first, as its pointer may lie anywhere or be null. Otherwise both ends must
// fall inside: 6 bytes from offset 4 of a 10-byte body end at 10 and pass.
bool within(std::string_view inner, std::string_view outer) {
  return inner.empty() || (inner.data() >= outer.data() &&
                           inner.data() + inner.size() <= outer.data() + outer.size());
}

// A content type without a boundary leaves nothing to parse. A refused form passes as long as its
// error has a message.
void checkForm(std::string_view contentType, std::string_view body, bool truncated) {
  auto boundary = wendlow::server::formBoundary(contentType);
  if (!boundary) return;
  auto form = wendlow::server::parseMultipartForm(body, *boundary, truncated);
  if (!form) {
    if (form.error().message.empty()) failWith("form error without a message", "");
    return;
  }
  for (const auto& file : form->files) {
    if (!within(file.content, body)) failWith("file content outside the body", file.field);
    if (file.filename.empty() || file.field.empty()) failWith("file without name or field", "");
  }
  for (const auto& value : form->values)
    if (!within(value.value, body)) failWith("value outside the body", value.field);
}

// A Content-Disposition value must be printable ASCII with its file names
// quoted or percent-encoded.
void checkDisposition(const std::string& value) {
  // The range 0x20 to 0x7E also shuts out CR and LF, so the value cannot run on into a second
  // header.
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) failWith("byte outside printable ASCII in", value);
  }
  const std::string_view v(value);
  if (!v.starts_with("attachment; filename=\"")) failWith("unexpected disposition", value);
  // The prefix tested above is 22 characters long, so the search starts at the name: for a.xml the
  // closing quote is at 27.
  const size_t close = v.find('"', 22);
  if (close == std::string_view::npos) failWith("unterminated file name", value);
  std::string_view rest = v.substr(close + 1);
  if (!rest.empty() && !rest.starts_with("; filename*=UTF-8''"))
    failWith("unexpected text after the file name", value);
  // With no backslash there is no escaped quote, so the first quote found really ends the name.
  if (v.substr(22, close - 22).find('\\') != std::string_view::npos)
    failWith("backslash in the quoted file name", value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs once per process, so the log sink is replaced on the first input
  // only.
  static const bool quiet = [] {
    wendlow::server::logger().setSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  // Without a newline nl is npos: the whole input becomes the content type and the body is empty.
  const std::string_view contentType = input.substr(0, nl);
  const std::string_view body = nl == std::string_view::npos ? "" : input.substr(nl + 1);

  checkForm(contentType, body, false);
  checkForm(contentType, body, true);

  // The handler is called directly, so the content type reaches it with its bytes just as the
  // input has them.
  wendlow::server::Request request;
  request.method = "POST";
  request.path = "/convert";
  request.remoteAddr = "127.0.0.1:1";
  request.headers.emplace_back("Content-Type", std::string(contentType));
  request.body.assign(body);
  wendlow::server::Response r = wendlow::server::uploadConvertHandler(request);
  if (r.status != 200 && r.status != 400) failWith("unexpected status", std::to_string(r.status));
  if (r.status == 200) {
    const std::string* disposition = r.findHeader("Content-Disposition");
    // failWith does not return, so the pointer is not null where it is dereferenced below.
    if (!disposition) failWith("download without Content-Disposition", "");
    checkDisposition(*disposition);
    wendlow::fuzz::checkMxfile(r.body);
  }
  return 0;
}
