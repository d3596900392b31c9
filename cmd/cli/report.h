#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cmd/cli/convert_job.h"
#include "cmd/cli/output_mapping.h"

namespace wendlow::cli {

// Everything one run did, for the summary and the JSON report.
struct RunRecord {
  const std::vector<Job>& jobs;
  const std::vector<Outcome>& outcomes;  // one per job
  const std::vector<std::pair<std::string, std::string>>& unreadableFolders;
  bool interrupted = false;
  double seconds = 0;
};

struct Tally {
  size_t converted = 0;  // with or without warnings
  size_t warnings = 0;
  size_t failed = 0;  // inputs, and folders that could not be read
  size_t notStarted = 0;
};

Tally Count(const RunRecord& run);

// The closing text: the counts, then each failure with its error and each
// warning, one input per line.
std::string FormatSummary(const RunRecord& run);

// The same as JSON: one record per input (input, output, status, warning or
// error, bytesIn, bytesOut, ms) and the counts.
std::string FormatJsonReport(const RunRecord& run);

}  // namespace wendlow::cli
