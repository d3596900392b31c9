/*
 * Chooses the handler for a request and answers paths that are not in clean form with a redirect.
 * The choice is made in one place, resolve, which dispatch, bodyPolicy and routeName all consult,
 * so the three agree for the same method and path. A new target needs an enumerator, a match in
 * resolve and a case in dispatch and routeName, plus one in bodyPolicy if it takes a body.
 */
#include "cmd/server/router.h"

#include <vector>

#include "cmd/server/handlers.h"
#include "cmd/server/service_handlers.h"

namespace wendlow::server {

namespace {

enum class Target {
  Redirect,
  Asterisk,
  Upload,
  UploadConvert,
  ApiConvert,
  OpenAPI,
  Swagger,
  Health,
  Metrics
};

Target resolve(const Request& request, std::string* cleaned) {
  if (request.path == "*") return Target::Asterisk;
  // CONNECT names an authority, not a path: nothing to clean.
  if (request.method != "CONNECT") {
    std::string clean = cleanPath(request.path);
    if (clean != request.path) {
      if (cleaned) *cleaned = std::move(clean);
      return Target::Redirect;
    }
  }
  // Matches are exact, and cleaning keeps a trailing slash, so "/convert/" is not "/convert" and
  // falls through to Upload like any other unlisted path.
  const std::string& p = request.path;
  if (p == "/convert") return Target::UploadConvert;
  if (p == "/api/convert") return Target::ApiConvert;
  if (p == "/openapi.json") return Target::OpenAPI;
  if (p == "/swagger") return Target::Swagger;
  if (p == "/healthz") return Target::Health;
  if (p == "/metrics") return Target::Metrics;
  return Target::Upload;
}

// Percent-escapes what may not stand in a URL path.
std::string escapePath(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  // The byte must be unsigned: a negative char shifted right by 4 would index before the start of
  // hex.
  for (unsigned char c : path) {
    // '%' and '?' are not in the list, so a literal '%' becomes "%25" and a '?' in the path
    // becomes "%3F" instead of starting a query.
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The query as sent, with what may not stand raw in a URI (bytes past
// ASCII, controls, spaces, quotes and the like) percent-escaped; escapes
// already there are kept.
std::string escapeQuery(std::string_view query) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(query.size());
  for (unsigned char c : query) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("-._~!$&'()*+,;=:@/?%[]").find(static_cast<char>(c)) !=
                     std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Sends the client to the cleaned path with its query, keeping the '?' even when the query is
// empty. Only GET and HEAD get the small HTML body.
Response redirect(const Request& request, const std::string& cleaned) {
  Response r;
  r.status = 301;
  std::string location = escapePath(cleaned);
  if (request.hasQuery) {
    location += '?';
    location += escapeQuery(request.rawQuery);
  }
  if (request.method == "GET" || request.method == "HEAD") {
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    std::string href;
    // Escaping for a URL leaves '&' in place, and "'" in a query, so the link needs HTML escaping
    // as well: "?a=1&b=2" is written "?a=1&amp;b=2".
    for (char c : location) {
      switch (c) {
        case '&': href += "&amp;"; break;
        case '<': href += "&lt;"; break;
        case '>': href += "&gt;"; break;
        case '"': href += "&#34;"; break;
        case '\'': href += "&#39;"; break;
        default: href += c;
      }
    }
    r.body = "<a href=\"" + href + "\">Moved Permanently</a>.\n\n";
  }
  // Comes last because the move empties location, which the body above is built from.
  r.headers.emplace(r.headers.begin(), "Location", std::move(location));
  return r;
}

}  // namespace

// Keeps a stack of elements: "." and empty ones are dropped and ".." removes the one before, or
// nothing at the root. "/a/./b/../c/" becomes "/a/c/". The result begins with a single '/', and
// cleaning it again changes nothing, so it passes the comparison in resolve.
std::string cleanPath(std::string_view path) {
  if (path.empty()) return "/";
  // Resolve the elements of the rooted path.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  out.reserve(path.size() + 1);
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  if (out.empty()) return "/";
  if (path.back() == '/') out += '/';
  return out;
}

// Only a POST to one of the two convert targets may carry a body. The upload form has a fixed
// limit, while the API gives none here. A path that needs a redirect gets false even for POST.
BodyPolicy bodyPolicy(const Request& request) {
  switch (resolve(request, nullptr)) {
    case Target::UploadConvert:
      if (request.method == "POST") return {true, uploadBodyLimit};
      break;
    case Target::ApiConvert:
      if (request.method == "POST") return {true, std::nullopt};
      break;
    default: break;
  }
  return {false, std::nullopt};
}

namespace {

// One dispatch for both: a request the caller gives up may be changed by
// the handler that reads its body.
template <typename R>
Response dispatch(R& request) {
  // R is const Request when called from route and plain Request from routeOwned, so overloads that
  // differ in constness can be told apart.
  std::string cleaned;
  switch (resolve(request, &cleaned)) {
    case Target::Redirect: return redirect(request, cleaned);
    case Target::Asterisk:
      if (request.method == "OPTIONS") return Response{};
      return errorReply(400, "Bad Request");
    case Target::UploadConvert: return uploadConvertHandler(request);
    case Target::ApiConvert: return apiConvertHandler(request);
    case Target::OpenAPI: return openAPIDocumentHandler(request);
    case Target::Swagger: return swaggerUIHandler(request);
    case Target::Health: return healthHandler(request);
    case Target::Metrics: return metricsHandler(request);
    case Target::Upload: return uploadHandler(request);
  }
  return uploadHandler(request);
}

}  // namespace

Response route(const Request& request) { return dispatch(request); }

// The handler may change the request, so take what is needed from it, such as routeName, before
// this call.
Response routeOwned(Request& request) { return dispatch(request); }

// Returns one of nine fixed literals, never text from the request: unlisted paths all share "/",
// so the set of names stays small and the views stay valid.
std::string_view routeName(const Request& request) {
  switch (resolve(request, nullptr)) {
    case Target::Redirect: return "redirect";
    case Target::Asterisk: return "*";
    case Target::UploadConvert: return "/convert";
    case Target::ApiConvert: return "/api/convert";
    case Target::OpenAPI: return "/openapi.json";
    case Target::Swagger: return "/swagger";
    case Target::Health: return "/healthz";
    case Target::Metrics: return "/metrics";
    case Target::Upload: return "/";
  }
  return "/";
}

}  // namespace wendlow::server
