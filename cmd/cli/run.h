#pragma once

#include "cmd/cli/options.h"

namespace wendlow::cli {

// One whole run: table, plan, conversions, summary and report. Returns the
// exit status: 0, 1 when an input failed, 2 for a usage error, 128 + the
// signal number when interrupted.
int Run(const Options& options);

}  // namespace wendlow::cli
