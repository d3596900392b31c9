/*
 * Parses a JSON report into string maps, so that tests can compare its values without a typed
 * model. `ReadReport` walks the top-level object: the elements of `files` become one map each, and
 * the other members land in `totals`. Both levels read their values through `readScalar`. Callers
 * must check `valid` before they trust the contents, since a failed parse returns whatever was
 * gathered up to that point.
 */
#pragma once

// Reads the JSON report of a run back into records, with the library's JSON reader.

#include <map>
#include <string>
#include <vector>

#include "wendlow/base/json_reader.h"

namespace wendlow::cli::testing {

// One member of a record: its text, or the number as written; null reads as "null".
using ReportRecord = std::map<std::string, std::string>;

struct Report {
  std::vector<ReportRecord> files;
  std::map<std::string, std::string> totals;
  bool valid = false;
};

// Strings are decoded and numbers keep their written form. Other kinds keep the raw text that
// `skipValue` passes over, which is why a boolean compares as "true".
inline bool readScalar(JsonReader& reader, std::string& out) {
  auto kind = reader.peekKind();
  if (!kind) return false;
  switch (*kind) {
    case JsonReader::Kind::String: return reader.readString(out).has_value();
    case JsonReader::Kind::Number: {
      auto number = reader.readNumberText();
      if (number) out = std::string(*number);
      return number.has_value();
    }
    default: {
      auto text = reader.skipValue();
      if (text) out = std::string(*text);
      return text.has_value();
    }
  }
}

inline Report ReadReport(const std::string& json) {
  Report report;
  JsonReader reader(json);
  std::string key;
  if (!reader.beginObject()) return report;
  for (auto more = reader.nextMember(key); more && *more; more = reader.nextMember(key)) {
    if (key != "files") {
      if (!readScalar(reader, report.totals[key])) return report;
      continue;
    }
    if (!reader.beginArray()) return report;
    for (auto element = reader.nextElement(); element && *element; element = reader.nextElement()) {
      ReportRecord record;
      std::string member;
      if (!reader.beginObject()) return report;
      for (auto m = reader.nextMember(member); m && *m; m = reader.nextMember(member))
        if (!readScalar(reader, record[member])) return report;
      report.files.push_back(std::move(record));
    }
  }
  // Set only here, so each early return above leaves the report marked invalid. `expectEnd` must
  // also succeed for the report to count as read.
  report.valid = reader.expectEnd().has_value();
  return report;
}

}  // namespace wendlow::cli::testing
