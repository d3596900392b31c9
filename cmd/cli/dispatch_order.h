#pragma once

#include <cstddef>
#include <vector>

#include "cmd/cli/output_mapping.h"

namespace wendlow::cli {

// The order in which to start the jobs: one from each output folder in
// turn, so that workers running at once tend to write into different
// folders. Creating and renaming a file locks its folder, and workers that
// share one folder queue on that lock. Each folder's jobs keep their order.
// Returns a permutation of [0, jobs.size()).
std::vector<size_t> SpreadAcrossFolders(const std::vector<Job>& jobs);

}  // namespace wendlow::cli
