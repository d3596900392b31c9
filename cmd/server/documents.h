#pragma once

#include <string>
#include <string_view>

#include "wendlow/base/error.h"

namespace wendlow::server {

// A page held as a template. Only literal text is supported: a "{{" action
// is a parse error, so a page that parses is written out unchanged.
class HtmlTemplate {
 public:
  static Result<HtmlTemplate> parse(std::string_view name, std::string_view text);
  Result<void> execute(std::string& out) const;

 private:
  std::string_view text_;
};

// The upload page template, parsed on first use (main does that at start-up).
const Result<HtmlTemplate>& uploadTpl();

// The upload page text the template is parsed from.
extern const std::string_view uploadPage;
// The OpenAPI description of /api/convert.
extern const std::string_view openAPIDocument;
// The Swagger UI page that renders /openapi.json.
extern const std::string_view swaggerHTML;

}  // namespace wendlow::server
