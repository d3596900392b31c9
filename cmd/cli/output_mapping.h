#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cmd/cli/options.h"
#include "wendlow/base/error.h"

namespace wendlow::cli {

// Where one output is written: a path below a folder that bounds it. The
// folders of `relative` are opened without following links, so the output
// cannot leave `folder`.
struct OutputPlace {
  std::string folder;    // an existing folder, or the output folder made before writing
  std::string relative;  // '/'-separated, never ".." or absolute
  bool makeFolders = false;
};

// One input and where its output goes.
struct Job {
  std::string input;   // a path, or "-" for standard input
  std::string output;  // the output path as shown to the user, or "-" for standard output
  OutputPlace place;   // unused for standard output
};

bool WritesStandardOutput(const Job& job);

// The output path as shown: the folder and the relative path joined.
std::string ShownPath(const OutputPlace& place);

// Every conversion of one run, in the order the inputs were given.
struct Plan {
  std::vector<Job> jobs;
  std::string outputFolder;  // made before the first output is written, or empty
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::string>> unreadableFolders;  // folder, reason
};

// "name.gliffy" -> "name.drawio"; a name without an extension gains one.
std::string DrawioName(const std::string& name);

// Maps the inputs to their outputs. Fails with the usage error to show when
// an input is missing, the inputs and -o do not fit together, or two inputs
// would write the same output (or an output would replace an input).
Result<Plan> PlanRun(const Options& options);

}  // namespace wendlow::cli
