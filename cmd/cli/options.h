#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wendlow::cli {

// What one run is asked to do, as given on the command line.
struct Options {
  std::vector<std::string> inputs;  // files, folders, or "-" for standard input
  std::string output;               // -o: a file, a folder, "-", or empty
  unsigned jobs = 0;                // -j: conversions at once; 0 means one per processor
  bool quiet = false;
  bool force = false;
  bool followLinks = false;
  bool allPages = false;
  bool noTable = false;
  std::string tablePath;   // --table, empty for the shipped table
  std::string reportPath;  // --report, empty for none
};

// Either the options of a run, or the status to exit with at once after
// --help, --version or a usage error (the text already written).
struct CommandLine {
  std::optional<Options> options;
  int exitStatus = 0;
};

inline constexpr int kExitConverted = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

// The number of processors this process may run on.
unsigned AvailableProcessors();

}  // namespace wendlow::cli
