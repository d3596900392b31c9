#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmd/cli/options.h"
#include "wendlow/base/error.h"
#include "wendlow/wendlow.h"

namespace wendlow::cli {

// Where the shipped table may be, in the order tried: installed beside the
// program's bin folder, then in the build tree beside the program.
std::vector<std::string> ShippedTablePlaces(const std::string& programFolder);

// The folder of the running executable.
std::string ProgramFolder();

// The table of this run, read once: --table, --no-table, or the shipped one.
// Fails when --table names a file that cannot be read. `note` receives a line
// to show when the shipped table is nowhere to be found.
Result<std::shared_ptr<const TranslationTable>> ChooseTable(const Options& options,
                                                            std::string& note);

}  // namespace wendlow::cli
