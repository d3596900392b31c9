#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cmd/cli/output_mapping.h"
#include "wendlow/wendlow.h"

namespace wendlow::cli {

enum class JobStatus { NotStarted, Converted, Warning, Failed };

// What became of one input.
struct Outcome {
  JobStatus status = JobStatus::NotStarted;
  std::string warning;
  std::string error;
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
  double milliseconds = 0;
};

struct JobSettings {
  ConvertOptions convert;
  bool overwrite = false;
};

// Reads the input, converts it and writes the output whole or not at all.
// `slot` is the worker's temporary-file slot.
Outcome RunJob(const Job& job, const JobSettings& settings, size_t slot);

}  // namespace wendlow::cli
