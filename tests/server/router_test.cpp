/*
 * Drives the routing layer by direct calls, with no socket and no running server: targets go
 * through parseTarget into a Request, route picks the reply, and the tests read its status,
 * headers and body. The expected bodies are the fixed documents themselves, so the Route tests
 * show which document is chosen, while the Documents tests pin down what those documents contain.
 * Smaller functions such as cleanPath, errorReply and safeName are checked on tables of input and
 * expected output. A Content-Type that the server sniffs is absent at this level.
 */
#include "cmd/server/router.h"

#include <gtest/gtest.h>

#include "cmd/server/documents.h"
#include "cmd/server/handlers.h"
#include "test_support.h"

namespace wendlow::server {
namespace {

// Path and query are filled in by parseTarget, so route sees them already decoded and split. It is
// given r.method because the parameter has been moved from by then. The check is an EXPECT, since
// a gtest ASSERT cannot stand in a function that returns a value.
Request makeRequest(std::string method, std::string target) {
  Request r;
  r.method = std::move(method);
  r.target = target;
  EXPECT_TRUE(parseTarget(r.method, target, r)) << target;
  r.remoteAddr = "127.0.0.1:5000";
  return r;
}

TEST(CleanPath, ResolvesElementsAndKeepsTrailingSlash) {
  // "/a/b/../c/./d/" shows the rules together: ".." takes back b, "." adds nothing, and the final
  // slash survives, giving "/a/c/d/". A ".." at the root stays at the root, and an empty or
  // relative input gains the leading slash.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"", "/"},
      {"//convert", "/convert"},
      {"/a/./b", "/a/b"},
      {"/a/../b", "/b"},
      {"/../x", "/x"},
      {"/swagger/", "/swagger/"},
      {"/a//b//", "/a/b/"},
      {"/a/..", "/"},
      {"/a/../", "/"},
      {"/..", "/"},
      {"/./", "/"},
      {"a/b", "/a/b"},
      {"/a/b/../c/./d/", "/a/c/d/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanPath(in), out) << in;
}

TEST(ParseTarget, DecodesThePathAndKeepsTheRawQuery) {
  Request r;
  ASSERT_TRUE(parseTarget("GET", "/api/%63onvert%20x?a=%20b&c", r));
  EXPECT_EQ(r.path, "/api/convert x");
  EXPECT_EQ(r.rawQuery, "a=%20b&c");
  // The absolute form loses its scheme and host. The escaped slash is decoded like any other
  // escape, so one raw element, a%2Fb, becomes two path elements.
  ASSERT_TRUE(parseTarget("GET", "http://example.com/a%2Fb", r));
  EXPECT_EQ(r.path, "/a/b");
  // The same r held a query after the first call, so this also shows that parseTarget resets the
  // flag instead of leaving the old value.
  EXPECT_FALSE(r.hasQuery);
  // An escape needs two hex digits: zz has none and %4 ends one short. A target without a leading
  // slash or a scheme is refused too.
  EXPECT_FALSE(parseTarget("GET", "/bad%zz", r));
  EXPECT_FALSE(parseTarget("GET", "/bad%4", r));
  EXPECT_FALSE(parseTarget("GET", "relative", r));
}

struct RouteCase {
  const char* method;
  const char* target;
  int status;
  const char* body;  // exact body, or nullptr to skip the comparison
};

TEST(Route, PicksTheHandlerByExactPathAndMethod) {
  // These strings own the text that the table's body pointers refer to, so they must be declared
  // before it and outlive the loop.
  const std::string page(uploadPage), document(openAPIDocument), swagger(swaggerHTML);
  // Paths match exactly and methods by case: "/convert/" is not "/convert" and falls to the
  // catch-all page, and "get" is not GET. HEAD is not taken as GET either, so "/" refuses it,
  // whereas "/openapi.json" answers whatever method the table tries.
  const RouteCase cases[] = {
      {"GET", "/", 200, page.c_str()},
      {"GET", "/anything/else?q=1", 200, page.c_str()},
      {"GET", "/swagger/", 200, page.c_str()},
      {"GET", "/convert/", 200, page.c_str()},
      {"POST", "/", 405, "method not allowed\n"},
      {"HEAD", "/", 405, "method not allowed\n"},
      {"get", "/", 405, "method not allowed\n"},
      {"GET", "/convert", 405, "method not allowed\n"},
      {"GET", "/api/convert", 405, "method not allowed\n"},
      {"post", "/api/convert", 405, "method not allowed\n"},
      {"PUT", "/convert", 405, "method not allowed\n"},
      {"GET", "/openapi.json", 200, document.c_str()},
      {"DELETE", "/openapi.json", 200, document.c_str()},
      {"HEAD", "/openapi.json", 200, document.c_str()},
      {"GET", "/swagger", 200, swagger.c_str()},
      {"POST", "/swagger", 405, "method not allowed\n"},
      {"HEAD", "/swagger", 405, "method not allowed\n"},
      {"GET", "/%73wagger", 200, swagger.c_str()},
      // CONNECT paths are not cleaned: the catch-all refuses it.
      {"CONNECT", "//convert", 405, "method not allowed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // A HEAD reply still has its full body here: the /openapi.json row expects the whole document.
    // The body is left off later, when the reply is sent.
    Response r = route(makeRequest(c.method, c.target));
    EXPECT_EQ(r.status, c.status);
    if (c.body) {
      EXPECT_EQ(r.body, c.body);
    }
  }
}

TEST(Route, ContentTypesOfTheFixedDocuments) {
  EXPECT_EQ(route(makeRequest("GET", "/")).findHeader("Content-Type"), nullptr)
      << "the page's type is sniffed by the server";
  EXPECT_EQ(*route(makeRequest("PUT", "/openapi.json")).findHeader("Content-Type"),
            "application/json");
  EXPECT_EQ(*route(makeRequest("GET", "/swagger")).findHeader("Content-Type"),
            "text/html; charset=utf-8");
  EXPECT_EQ(detectContentType(uploadPage), "text/html; charset=utf-8");
}

TEST(Route, UncleanPathsRedirectWithTheQueryKept) {
  // Only the part before the "?" is cleaned. The query follows unchanged but for escaping, so
  // "%41" is not decoded to "A", and an empty query keeps its "?", as in "/swagger/?".
  const std::pair<const char*, const char*> cases[] = {
      {"//convert", "/convert"},
      {"/a/../api/convert?x=1&y", "/api/convert?x=1&y"},
      {"/./swagger/?", "/swagger/?"},
      {"/x//a%20b", "/x/a%20b"},
      // Raw bytes past ASCII and characters a URI may not hold are escaped,
      // in the path and in the query; escapes already there stay.
      {"//\xc3\xa9t\xe9", "/%C3%A9t%E9"},
      {"//q?name=\xe2\x80\xae\"<>\\^`{|}%41&b=/?:@",
       "/q?name=%E2%80%AE%22%3C%3E%5C%5E%60%7B%7C%7D%41&b=/?:@"},
  };
  for (const auto& [target, location] : cases) {
    SCOPED_TRACE(target);
    // POST shows that the redirect is decided before the method: the catch-all would answer 405 to
    // a POST of "/q", yet "//q" gets 301.
    for (const char* method : {"GET", "POST"}) {
      Response r = route(makeRequest(method, target));
      EXPECT_EQ(r.status, 301);
      // An ASSERT, because the next line dereferences the pointer and a missing header is reported
      // as null.
      ASSERT_NE(r.findHeader("Location"), nullptr);
      EXPECT_EQ(*r.findHeader("Location"), location);
    }
  }
  // No handler runs: a POST redirect logs nothing.
  testing::LogCapture log;
  (void)route(makeRequest("POST", "//api/convert"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(ErrorReply, IsPlainTextWithALineFeed) {
  Response r = errorReply(405, "method not allowed");
  EXPECT_EQ(r.status, 405);
  // The count must hold before the headers are indexed; it also rules out any header beyond these
  // two.
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0],
            (std::pair<std::string, std::string>{"Content-Type", "text/plain; charset=utf-8"}));
  EXPECT_EQ(r.headers[1],
            (std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"}));
  EXPECT_EQ(r.body, "method not allowed\n");
}

TEST(SafeName, DropsTheLastExtensionAndQuotes) {
  // The name is cut at its last dot unless that dot comes first, then quotes are removed. A slash
  // has no special meaning, so "dir.v2/x" becomes "dir". The fallback "diagram" is for an empty
  // input only: a name of two quotes ends up empty.
  const std::pair<const char*, const char*> cases[] = {
      {"flow.gliffy", "flow"},
      {"a.b.gliffy", "a.b"},
      {".gliffy", ".gliffy"},
      {"noext", "noext"},
      {"", "diagram"},
      {"we\"ird\".gliffy", "weird"},
      {"\"\"", ""},
      {"dir.v2/x", "dir"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safeName(in), out) << in;
}

TEST(Documents, UploadPageIsTheFormPage) {
  std::string_view page = uploadPage;
  EXPECT_TRUE(page.starts_with("\n<!DOCTYPE html>\n<html lang=\"en\">"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_FALSE(page.ends_with("</html>\n\n"));
  // Each piece in document order.
  size_t after = 0;
  // The search for a piece starts where the previous one ended, so a piece that is present but out
  // of order fails as well.
  for (const char* piece :
       {"<meta charset=\"UTF-8\">", "<title>Wendlow Converter</title>", "<style>",
        "body { font-family: Arial, sans-serif; margin: 40px; }",
        ".card { max-width: 600px; padding: 20px; border: 1px solid #ddd; border-radius: 8px; }",
        "label { display: block; margin-bottom: 8px; font-weight: bold; }",
        "input[type=\"file\"] { margin-bottom: 16px; }",
        ".option label { display: inline; font-weight: normal; }", "button { padding: 8px 16px; }",
        "a { color: #0b63ce; }", "</style>", "<body>", "<div class=\"card\">",
        "<h2>Wendlow Converter</h2>",
        "<form action=\"/convert\" method=\"post\" enctype=\"multipart/form-data\">",
        "<label for=\"file\">Choose a Gliffy .gliffy file</label>",
        "<input type=\"file\" id=\"file\" name=\"file\" accept=\".gliffy\" required>", "<br>",
        // Ticked, the box sends the value that the upload reads as every page.
        "<input type=\"checkbox\" id=\"allPages\" name=\"allPages\" value=\"true\">",
        "<label for=\"allPages\">Convert every page of a multi-page diagram",
        "<button type=\"submit\">Convert</button>", "</form>",
        "<p>API docs: <a href=\"/swagger\">Swagger UI</a></p>", "</div>", "</body>"}) {
    size_t at = page.find(piece, after);
    ASSERT_NE(at, std::string_view::npos) << piece;
    after = at + std::string_view(piece).size();
  }
  std::string written;
  // The result must be tested before it is dereferenced. Executing the template has to reproduce
  // uploadPage byte for byte, which keeps the two from drifting apart.
  ASSERT_TRUE(uploadTpl());
  ASSERT_TRUE(uploadTpl()->execute(written));
  EXPECT_EQ(written, page);
  // A template with an action in it, such as {{.X}}, is refused at parse time.
  EXPECT_FALSE(HtmlTemplate::parse("t", "a {{.X}} b"));
}

TEST(Documents, OpenAPIDescribesTheJsonEndpointAndTheServiceRoutes) {
  std::string_view document = openAPIDocument;
  EXPECT_TRUE(document.starts_with(
      "\n{\n  \"openapi\": \"3.0.0\",\n  \"info\": {\n    \"title\": \"Wendlow Converter\",\n"
      "    \"version\": \"1.0.0\"\n  },\n  \"paths\": {\n    \"/api/convert\": {\n"
      "      \"post\": {\n        \"summary\": \"Convert Gliffy JSON to draw.io XML\",\n"));
  EXPECT_TRUE(document.ends_with("\n}\n"));
  for (const char* piece :
       {"\"required\": true,", "\"description\": \"Raw Gliffy JSON content\"",
        "\"required\": [\n                  \"data\"\n                ]",
        "\"allPages\": {\n                    \"type\": \"boolean\",\n                    "
        "\"default\": false,",
        "\"description\": \"Conversion succeeded\"",
        "\"xml\": {\n                      \"type\": \"string\"\n                    },",
        "\"400\": {\n            \"description\": \"Conversion failed\"\n          }",
        "\"/healthz\": {\n      \"get\": {",
        "\"503\": {\n            \"description\": \"Shutting down\"",
        "\"/metrics\": {\n      \"get\": {"})
    EXPECT_NE(document.find(piece), std::string_view::npos) << piece;
  // The opening quote matters: "/api/convert" is in the document and contains /convert, but not
  // directly after a quote. The form's own endpoint must stay undocumented.
  EXPECT_EQ(document.find("\"/convert\""), std::string_view::npos);
  EXPECT_EQ(document.find("405"), std::string_view::npos);
}

TEST(Documents, SwaggerPageLoadsSwaggerUIFromTheCdn) {
  // Unlike the upload page, this one has no line feed before its doctype or after its closing tag.
  std::string_view page = swaggerHTML;
  EXPECT_TRUE(page.starts_with("<!doctype html>"));
  EXPECT_TRUE(page.ends_with("</html>"));
  // Each piece in document order: the head's two, then the body's three.
  size_t after = 0;
  for (const char* piece :
       {"<head>", "<title>Wendlow API</title>",
        "<link rel=\"stylesheet\" type=\"text/css\" "
        "href=\"https://unpkg.com/swagger-ui-dist@5/swagger-ui.css\">",
        "</head>", "<body>", "<div id=\"swagger-ui\"></div>",
        "<script src=\"https://unpkg.com/swagger-ui-dist@5/swagger-ui-bundle.js\"></script>",
        "window.onload", "SwaggerUIBundle({ url: \"/openapi.json\", dom_id: \"#swagger-ui\" });",
        "</body>"}) {
    size_t at = page.find(piece, after);
    ASSERT_NE(at, std::string_view::npos) << piece;
    after = at + std::string_view(piece).size();
  }
}

}  // namespace
}  // namespace wendlow::server
