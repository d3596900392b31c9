#pragma once

#include <string>
#include <vector>

namespace wendlow::cli {

// A Gliffy file found inside a folder given on the command line.
struct FoundFile {
  std::string path;      // as reached from the folder argument
  std::string relative;  // below the folder, '/'-separated, never ".." or absolute
};

// What a folder walk met besides the files: notes to show and folders that
// could not be read.
struct WalkReport {
  std::vector<FoundFile> files;  // sorted by relative path
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::string>> unreadable;  // folder, reason
  size_t skippedLinks = 0;
};

// True for names ending in ".gliffy" in any letter case.
bool IsGliffyName(const std::string& name);

// Every Gliffy file below `folder`, recursively. Symbolic links are skipped
// unless `followLinks`; a followed link back to a folder on its own path is
// reported as a loop and not entered.
WalkReport FindGliffyFiles(const std::string& folder, bool followLinks);

}  // namespace wendlow::cli
