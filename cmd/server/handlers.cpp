#include "cmd/server/handlers.h"

#include "cmd/server/api_json.h"
#include "cmd/server/documents.h"
#include "cmd/server/logger.h"
#include "cmd/server/memory_release.h"
#include "cmd/server/metrics.h"
#include "cmd/server/multipart.h"
#include "cmd/server/reply_stream.h"
#include "wendlow/wendlow.h"

namespace wendlow::server {

namespace {

Response methodNotAllowed() { return errorReply(405, "method not allowed"); }

std::string concat(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  s += a;
  s += b;
  return s;
}

// A text placed inside a header value must not end or split the header.
std::string headerSafe(std::string name) {
  for (char& c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return name;
}

// A check box of the upload form: "1" or "true" when ticked; absent, empty,
// "0" or "false" when not. Any other value is refused rather than read as
// either, so that a mistyped request is not answered with one page alone.
Result<bool> formFlag(const MultipartForm& form, std::string_view field) {
  std::string_view value;
  for (const FormValue& v : form.values)
    if (v.field == field) {
      value = v.value;
      break;
    }
  if (value == "1" || value == "true") return true;
  if (value.empty() || value == "0" || value == "false") return false;
  return fail("invalid form field " + std::string(field) + ": " + quote(value) +
              " is neither 1, true, 0 nor false");
}

// The bytes of `holder` that follow `data`; none unless `data` lies inside it.
size_t bytesAfter(std::string_view data, const std::string& holder) {
  const char* begin = holder.data();
  if (data.empty() || data.data() < begin || data.data() + data.size() > begin + holder.size())
    return 0;
  return holder.capacity() - static_cast<size_t>(data.data() + data.size() - begin);
}

}  // namespace

ConvertResult convert(std::string_view gliffyJSON, bool allPages, size_t readableAfter) {
  logLine("[convert] starting, input bytes: " + std::to_string(gliffyJSON.size()));
  ConvertOptions options;
  options.allPages = allPages;
  options.readableAfterText = readableAfter;
  auto result = Convert(gliffyJSON, options);
  if (!result) {
    serviceMetrics().countConversionFailure();
    const bool writing = result.error().kind == ErrorKind::Writing;
    logLine(std::string(writing ? "[convert] failed to generate XML: "
                                : "[convert] failed to initialize converter: ") +
            result.error().message);
    return {{}, {}, result.error()};
  }
  logLine("[convert] done, output bytes: " + std::to_string(result->xml.size()));
  return {std::move(result->xml), std::move(result->warning), std::nullopt};
}

Response uploadHandler(const Request& request) {
  if (request.method != "GET") return methodNotAllowed();
  // No Content-Type here: the server sniffs the page as HTML.
  Response response;
  const auto& tpl = uploadTpl();
  Result<void> written =
      tpl ? tpl->execute(response.body) : Result<void>(std::unexpected(tpl.error()));
  if (!written) return errorReply(500, written.error().message);
  return response;
}

Response uploadConvertHandler(const Request& request) {
  // Reject anything but POST.
  if (request.method != "POST") return methodNotAllowed();
  logLine("[upload] " + request.method + " " + request.path + " from " + request.remoteAddr);

  // Read the form; a body cut at the limit fails inside it.
  auto boundary = formBoundary(request.header("Content-Type"));
  Result<MultipartForm> form =
      boundary ? parseMultipartForm(request.body, *boundary, request.bodyTooLarge)
               : Result<MultipartForm>(std::unexpected(boundary.error()));
  if (!form) {
    Response refused = errorReply(400, concat("failed to parse form: ", form.error().message));
    // The unread rest of an oversized body leaves the connection unusable.
    refused.close = request.bodyTooLarge;
    return refused;
  }
  const FormFile* file = form->firstFile("file");
  if (!file) return errorReply(400, "missing file: http: no such file");
  auto allPages = formFlag(*form, "allPages");
  if (!allPages) return errorReply(400, allPages.error().message);

  // Convert the file, held whole in memory, where it stands in the body.
  ConvertResult result = convert(file->content, *allPages, bytesAfter(file->content, request.body));
  if (result.err) {
    logLine("[upload] conversion failed: " + result.err->message);
    return errorReply(400, concat("conversion failed: ", result.err->message));
  }

  Response response;
  response.headers.emplace_back("Content-Disposition", downloadDisposition(file->filename));
  response.headers.emplace_back("Content-Type", "application/xml");
  if (!result.warn.empty())
    response.headers.emplace_back("X-Conversion-Warning", headerSafe(result.warn));
  logLine("[upload] conversion succeeded, warn: " + quote(result.warn) +
          ", bytes out: " + std::to_string(result.xml.size()));
  response.body = std::move(result.xml);
  return response;
}

namespace {

// `takeInput` hands over the buffer of the request's text once the
// conversion no longer reads it: the reply, mostly smaller, is written into
// it rather than into memory of its own.
// `stream`, when there is one, sends the reply as it is written.
template <typename TakeInput>
Response apiConvertReply(std::string_view data, bool allPages, size_t readableAfter,
                         ReplyStream* stream, TakeInput takeInput) {
  const size_t inputBytes = data.size();
  ConvertResult result = convert(data, allPages, readableAfter);
  std::string input = takeInput();
  if (result.err) std::string().swap(input);
  keepOrReleaseAfterConversion(inputBytes);
  if (result.err) {
    logLine("[api] conversion failed: " + result.err->message);
    return errorReply(400, concat("conversion failed: ", result.err->message));
  }

  Response response;
  response.headers.emplace_back("Content-Type", "application/json");
  logLine("[api] conversion succeeded, warn: " + quote(result.warn) +
          ", bytes out: " + std::to_string(result.xml.size()));
  ReplyProgress progress;
  if (stream)
    progress = [stream, &response, started = false](const char* reply, size_t size,
                                                    size_t final) mutable {
      if (!started) stream->start(response, reply, size);
      started = true;
      stream->advance(final);
    };
  response.body = encodeApiResponse(apiResponse{std::move(result.xml), std::move(result.warn)},
                                    std::move(input), progress);
  return response;
}

}  // namespace

Response apiConvertHandler(const Request& request) {
  // Reject anything but POST.
  if (request.method != "POST") return methodNotAllowed();
  logLine("[api] " + request.method + " " + request.path + " from " + request.remoteAddr);

  auto body = readApiRequest(request.body);
  if (!body) return errorReply(400, concat("invalid JSON: ", body.error().message));
  return apiConvertReply(body->Data, body->AllPages, bytesAfter(body->Data, body->Data), nullptr,
                         [&] { return std::move(body->Data); });
}

Response apiConvertHandler(Request& request) {
  if (request.method != "POST") return methodNotAllowed();
  logLine("[api] " + request.method + " " + request.path + " from " + request.remoteAddr);

  // The document is decoded where it stands in the body, not copied.
  std::string spill;
  auto body = readApiDataInPlace(request.body, spill);
  if (!body) return errorReply(400, concat("invalid JSON: ", body.error().message));
  const std::string& holder = body->Data.data() == spill.data() ? spill : request.body;
  return apiConvertReply(body->Data, body->AllPages, bytesAfter(body->Data, holder), request.stream,
                         [&] {
                           std::string().swap(spill);
                           return std::move(request.body);
                         });
}

Response openAPIDocumentHandler(const Request&) {
  // Every method gets the document.
  Response response;
  response.headers.emplace_back("Content-Type", "application/json");
  response.body = openAPIDocument;
  return response;
}

Response swaggerUIHandler(const Request& request) {
  if (request.method != "GET") return methodNotAllowed();
  Response response;
  response.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  response.body = swaggerHTML;
  return response;
}

}  // namespace wendlow::server
