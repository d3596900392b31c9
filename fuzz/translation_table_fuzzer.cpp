// The translation-table reader against a plain reading of its format (one
// key=value per line, white space trimmed, "#" comments, later lines win,
// reading stops at a line longer than 65535 bytes), and a conversion whose
// styles come from the table still gives well-formed XML.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/xml_check.h"
#include "wendlow/mapping/translation_table.h"
#include "wendlow/mapping/trim_space.h"
#include "wendlow/wendlow.h"

namespace {

using wendlow::fuzz::failWith;

std::map<std::string, std::string, std::less<>> plainReading(std::string_view text) {
  std::map<std::string, std::string, std::less<>> entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end - start > 65535) break;
    std::string_view line = wendlow::TrimSpace(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    entries[std::string(wendlow::TrimSpace(line.substr(0, eq)))] =
        std::string(wendlow::TrimSpace(line.substr(eq + 1)));
  }
  return entries;
}

// A file in memory, rewritten for each input: nothing is left on disk.
int tableFile() {
  static const int fd = memfd_create("translation-table", MFD_CLOEXEC);
  if (fd < 0) failWith("memfd_create", "");
  return fd;
}

void rewrite(int fd, std::string_view text) {
  if (ftruncate(fd, 0) != 0) failWith("ftruncate", "");
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n <= 0) failWith("pwrite", "");
    done += static_cast<size_t>(n);
  }
}

// Shapes whose styles the table decides, by uid and by tid.
constexpr std::string_view kDocument = R"({"stage":{"objects":[
 {"id":"a","uid":"com.gliffy.shape.basic.basic_v1.default.rectangle","x":0,"y":0,"width":10,"height":10,
  "graphic":{"type":"Shape","Shape":{"tid":"com.gliffy.stencil.rectangle.basic_v1","strokeWidth":1}}},
 {"id":"b","uid":"com.gliffy.shape.flowchart.flowchart_v1.default.decision","x":20,"y":0,"width":10,"height":10,
  "graphic":{"type":"Shape","Shape":{"tid":"com.gliffy.stencil.diamond.basic_v1","strokeWidth":1}}},
 {"id":"c","uid":"k","x":40,"y":0,"width":10,"height":10,
  "graphic":{"type":"Shape","Shape":{"tid":"t","strokeWidth":1}}}]}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int fd = tableFile();
  rewrite(fd, text);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto table = wendlow::TranslationTable::Read(path);
  if (!table) failWith("a written file cannot be read", path);
  const auto entries = plainReading(text);
  constexpr std::string_view kUnknownUid = "\x01no such uid";
  const bool uidUnknown = !entries.contains(kUnknownUid);
  for (const auto& [key, value] : entries) {
    if (table->Lookup(key, "") != value) failWith("lookup differs from the plain reading", key);
    if (uidUnknown && !key.empty() && table->Lookup(kUnknownUid, key) != value)
      failWith("tid lookup differs from the plain reading", key);
  }

  wendlow::ConvertOptions options;
  options.table = std::make_shared<const wendlow::TranslationTable>(std::move(*table));
  auto result = wendlow::Convert(kDocument, options);
  if (!result) failWith("the fixed document fails", result.error().message);
  wendlow::fuzz::checkMxfile(result->xml);
  return 0;
}
