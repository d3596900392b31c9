#include "wendlow/mapping/translation_table.h"

#include <cstdio>
#include <memory>

#include "wendlow/mapping/trim_space.h"

namespace wendlow {

namespace {

// A line longer than this (a carriage return before its line feed included)
// ends the reading; what was read before it stays.
constexpr size_t kMaxLineLength = 65535;

struct BuiltIn {
  std::string_view key;
  std::string_view value;
};

constexpr BuiltIn kBuiltIns[] = {
    {"gshape.aws_v3.database.Amazon_RDS_PostgreSQL_instance_light_bg",
     "mxgraph.aws4.rds_postgresql_instance;fillColor=#3334B9"},
    {"gstencil.aws_v3.database.Amazon_RDS_PostgreSQL_instance_light_bg",
     "mxgraph.aws4.rds_postgresql_instance;fillColor=#3334B9"},
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole file; a read error keeps what was read before it.
void readAll(std::FILE* file, std::string& out) {
  char buffer[64 * 1024];
  while (true) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    out.append(buffer, n);
    if (n < sizeof buffer) return;  // end of file or a read error
  }
}

}  // namespace

std::optional<TranslationTable> TranslationTable::Read(const std::string& path) {
  // A missing or unreadable file is a valid setup: no table, every lookup empty.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::optional<TranslationTable> result(std::in_place);
  TranslationTable& table = *result;

  std::string content;
  readAll(file.get(), content);
  file.reset();

  const std::string_view text(content);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    if (end - start > kMaxLineLength) break;
    // Trimming also drops the carriage return of a CR LF line end.
    const std::string_view line = TrimSpace(text.substr(start, end - start));
    start = lastLine ? end : end + 1;

    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = TrimSpace(line.substr(0, eq));
    const std::string_view value = TrimSpace(line.substr(eq + 1));
    table.set(key, value);  // later lines win
  }

  for (const BuiltIn& entry : kBuiltIns) {
    if (table.find(entry.key) == nullptr) table.set(entry.key, entry.value);
  }
  return result;
}

void TranslationTable::set(std::string_view key, std::string_view value) {
  auto [position, added] = positions_.insert(key);
  if (added) {
    *position = values_.size();
    values_.emplace_back(value);
  } else {
    values_[*position].assign(value);
  }
}

std::string_view TranslationTable::Lookup(std::string_view uid, std::string_view tid) const {
  if (const size_t* position = find(uid)) return values_[*position];
  if (tid.empty()) return {};
  if (const size_t* position = find(tid)) return values_[*position];
  return {};
}

}  // namespace wendlow
