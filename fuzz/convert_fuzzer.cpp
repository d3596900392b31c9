// Conversion from arbitrary bytes: either a clear error or an mxfile that
// parses as XML, for one page and for every page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/xml_check.h"
#include "wendlow/wendlow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto table = wendlow::NoTranslationTable();
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  wendlow::ConvertOptions options;
  options.table = table;
  auto result = wendlow::Convert(json, options);
  if (!result) {
    if (result.error().message.empty()) wendlow::fuzz::failWith("error without a message", "");
    return 0;
  }
  wendlow::fuzz::checkMxfile(result->xml);
  options.allPages = true;
  auto all = wendlow::Convert(json, options);
  if (!all)
    wendlow::fuzz::failWith("every page fails where one page converts", all.error().message);
  wendlow::fuzz::checkMxfile(all->xml);
  return 0;
}
