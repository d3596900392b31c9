// A program built against an installed wendlow: it converts a document,
// refuses one that is not JSON, and reports a missing translation file.

#include <cstdio>

#include "wendlow/wendlow.h"

int main() {
  wendlow::ConvertOptions options;
  options.table = wendlow::NoTranslationTable();
  auto converted = wendlow::Convert(R"({"stage":{},"metadata":{"title":"Installed"}})", options);
  if (!converted) return 1;
  std::printf("xml: %s\n", converted->xml.c_str());

  auto refused = wendlow::Convert("[", options);
  if (refused) return 2;
  std::printf("refused: %s\n", refused.error().message.c_str());

  auto table = wendlow::LoadTranslationTable("no/such/table.properties");
  if (table || table.error().kind != wendlow::ErrorKind::File) return 3;
  std::printf("table: missing\n");
  return 0;
}
