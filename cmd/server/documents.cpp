/*
 * Holds the server's fixed texts, two HTML pages and an API description, and the small template
 * type the upload page passes through. uploadHandler gets that page from uploadTpl, which parses
 * the text once, and execute appends it to the reply; the other two texts are copied into replies
 * as they stand. They are constant-initialized views of string literals, so they can be used
 * during start-up and last as long as the program.
 */
#include "cmd/server/documents.h"

namespace wendlow::server {

// The field names are a contract with uploadConvertHandler, which looks up "file" and "allPages".
// A ticked box sends "true"; an unticked one sends nothing, which formFlag reads as false. The
// text must stay free of "{{", or parsing fails and uploadHandler answers 500.
const std::string_view uploadPage = R"HTML(
<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="UTF-8">
  <title>Wendlow Converter</title>
  <style>
    body { font-family: Arial, sans-serif; margin: 40px; }
    .card { max-width: 600px; padding: 20px; border: 1px solid #ddd; border-radius: 8px; }
    label { display: block; margin-bottom: 8px; font-weight: bold; }
    input[type="file"] { margin-bottom: 16px; }
    .option { margin: 0 0 16px; }
    .option label { display: inline; font-weight: normal; }
    button { padding: 8px 16px; }
    a { color: #0b63ce; }
  </style>
</head>
<body>
  <div class="card">
    <h2>Wendlow Converter</h2>
    <form action="/convert" method="post" enctype="multipart/form-data">
      <label for="file">Choose a Gliffy .gliffy file</label>
      <input type="file" id="file" name="file" accept=".gliffy" required>
      <br>
      <p class="option">
        <input type="checkbox" id="allPages" name="allPages" value="true">
        <label for="allPages">Convert every page of a multi-page diagram (otherwise only its default page)</label>
      </p>
      <button type="submit">Convert</button>
    </form>
    <p>API docs: <a href="/swagger">Swagger UI</a></p>
  </div>
</body>
</html>
)HTML";

// Written by hand, so a change to a route's fields or statuses has to be repeated here. The text
// starts with a line feed, which JSON allows before a value.
const std::string_view openAPIDocument = R"JSON(
{
  "openapi": "3.0.0",
  "info": {
    "title": "Wendlow Converter",
    "version": "1.0.0"
  },
  "paths": {
    "/api/convert": {
      "post": {
        "summary": "Convert Gliffy JSON to draw.io XML",
        "requestBody": {
          "required": true,
          "content": {
            "application/json": {
              "schema": {
                "type": "object",
                "properties": {
                  "data": {
                    "type": "string",
                    "description": "Raw Gliffy JSON content"
                  },
                  "allPages": {
                    "type": "boolean",
                    "default": false,
                    "description": "Convert every page of a document drawn in pages, one diagram each; otherwise only its default page is converted and the warning says so"
                  }
                },
                "required": [
                  "data"
                ]
              }
            }
          }
        },
        "responses": {
          "200": {
            "description": "Conversion succeeded",
            "content": {
              "application/json": {
                "schema": {
                  "type": "object",
                  "properties": {
                    "xml": {
                      "type": "string"
                    },
                    "warning": {
                      "type": "string",
                      "description": "What the conversion left out, such as \"only page 1 of 3 was converted\"; absent when nothing was"
                    }
                  }
                }
              }
            }
          },
          "400": {
            "description": "Conversion failed"
          }
        }
      }
    },
    "/healthz": {
      "get": {
        "summary": "Whether the service is serving",
        "responses": {
          "200": {
            "description": "Serving: the text ok"
          },
          "503": {
            "description": "Shutting down"
          }
        }
      }
    },
    "/metrics": {
      "get": {
        "summary": "The service's counters in the Prometheus text format",
        "responses": {
          "200": {
            "description": "Requests by route and status, latency, bytes, refusals by limit, connections and requests in flight"
          }
        }
      }
    }
  }
}
)JSON";

// The browser must be able to reach unpkg, where the script and style sheet come from. The dom_id
// has to match the id of the div above it.
const std::string_view swaggerHTML = R"HTML(<!doctype html>
<html>
<head>
  <title>Wendlow API</title>
  <link rel="stylesheet" type="text/css" href="https://unpkg.com/swagger-ui-dist@5/swagger-ui.css">
</head>
<body>
  <div id="swagger-ui"></div>
  <script src="https://unpkg.com/swagger-ui-dist@5/swagger-ui-bundle.js"></script>
  <script>
    window.onload = function () {
      SwaggerUIBundle({ url: "/openapi.json", dom_id: "#swagger-ui" });
    };
  </script>
</body>
</html>)HTML";

// Keeps a view of `text`, not a copy, so the text must outlive the template. The reported position
// counts from zero: "ab{{" fails at byte 2.
Result<HtmlTemplate> HtmlTemplate::parse(std::string_view name, std::string_view text) {
  if (size_t at = text.find("{{"); at != std::string_view::npos)
    return fail("template: " + std::string(name) + ": unsupported action at byte " +
                std::to_string(at));
  HtmlTemplate tpl;
  tpl.text_ = text;
  return tpl;
}

// Appends, so whatever `out` already holds stays in front.
Result<void> HtmlTemplate::execute(std::string& out) const {
  out += text_;
  return {};
}

// The local static is initialized once even when several threads call together. A failed parse is
// kept too, so later calls return the same error.
const Result<HtmlTemplate>& uploadTpl() {
  static const Result<HtmlTemplate> parsed = HtmlTemplate::parse("upload", uploadPage);
  return parsed;
}

}  // namespace wendlow::server
