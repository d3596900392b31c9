/*
 * Walks a folder tree and gathers the regular files with a .gliffy name, each with its path
 * relative to the root. FindGliffyFiles holds a stack of folders still to list; listFolder takes
 * one, adds its files to the report and pushes its subfolders. Folders that cannot be opened or
 * listed to the end are reported while the walk goes on.
 */
#include "cmd/cli/input_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace wendlow::cli {
namespace {

namespace fs = std::filesystem;

// Both numbers are needed, since inodes are unique only within one device.
struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

// A folder still to list, with the folders on the way to it: meeting one of
// those again through a link would never end.
struct PendingFolder {
  fs::path path;
  std::string relative;
  std::vector<FolderId> ancestors;
};

// stat follows links, so a link to a folder gets the same id as the folder itself.
bool folderId(const fs::path& path, FolderId& id) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  id = {info.st_dev, info.st_ino};
  return true;
}

// The root's relative path is empty, and its entries must not start with a slash: "" and "a" give
// "a", "a" and "b" give "a/b".
std::string joinRelative(const std::string& base, const std::string& name) {
  return base.empty() ? name : base + "/" + name;
}

void listFolder(PendingFolder folder, bool followLinks, WalkReport& report,
                std::vector<PendingFolder>& pending) {
  std::error_code error;
  fs::directory_iterator it(folder.path, error);
  if (error) {
    report.unreadable.emplace_back(folder.path.string(), error.message());
    return;
  }
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    // Looks at the entry itself, not at a link's target, so that links can be told apart first.
    fs::file_status status = entry.symlink_status(statusError);
    if (statusError) continue;
    if (fs::is_symlink(status)) {
      if (!followLinks) {
        ++report.skippedLinks;
        continue;
      }
      status = entry.status(statusError);
      if (statusError) continue;  // a dangling link names nothing to convert
    }
    std::string name = entry.path().filename().string();
    std::string relative = joinRelative(folder.relative, name);
    if (fs::is_directory(status)) {
      FolderId id;
      if (!folderId(entry.path(), id)) continue;
      // Only folders above are compared, so one reached by two separate routes is listed under
      // both.
      if (std::ranges::find(folder.ancestors, id) != folder.ancestors.end()) {
        report.notes.push_back("skipping " + entry.path().string() +
                               ": symbolic link loop back to a folder above it");
        continue;
      }
      PendingFolder child{entry.path(), relative, folder.ancestors};
      child.ancestors.push_back(id);
      pending.push_back(std::move(child));
    } else if (fs::is_regular_file(status) && IsGliffyName(name)) {
      report.files.push_back({entry.path().string(), relative});
    }
  }
  // A failed increment ends the loop with `error` set; files found before it stay in the report.
  if (error) report.unreadable.emplace_back(folder.path.string(), error.message());
}

}  // namespace

bool IsGliffyName(const std::string& name) {
  constexpr std::string_view suffix = ".gliffy";
  if (name.size() <= suffix.size()) return false;  // ".gliffy" alone names no diagram
  std::string_view tail(name.data() + name.size() - suffix.size(), suffix.size());
  // Only the name is folded to lower case, so "Plan.GLIFFY" matches.
  return std::ranges::equal(
      tail, suffix, [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

WalkReport FindGliffyFiles(const std::string& folder, bool followLinks) {
  WalkReport report;
  PendingFolder root{folder, "", {}};
  FolderId rootId;
  // The root counts as an ancestor too, so a link back to it is caught the first time.
  if (folderId(root.path, rootId)) root.ancestors.push_back(rootId);
  // Folders wait on an explicit stack, so that depth costs no call frames.
  std::vector<PendingFolder> pending;
  pending.push_back(std::move(root));
  while (!pending.empty()) {
    // Moved out before the pop, because listFolder pushes onto the same vector.
    PendingFolder next = std::move(pending.back());
    pending.pop_back();
    listFolder(std::move(next), followLinks, report, pending);
  }
  // Directory listings come in no set order; sorting makes the result repeatable.
  std::ranges::sort(report.files, {}, &FoundFile::relative);
  return report;
}

}  // namespace wendlow::cli
