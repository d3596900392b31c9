#include "cmd/cli/dispatch_order.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace wendlow::cli {
namespace {

// The folder an output lands in, as one key: the bounding folder and the
// relative path up to its last '/'.
std::string folderKey(const Job& job) {
  std::string_view relative = job.place.relative;
  size_t slash = relative.rfind('/');
  std::string key = job.place.folder;
  key += '\0';  // cannot occur in a path, so no two folders share a key
  if (slash != std::string_view::npos) key.append(relative.substr(0, slash));
  return key;
}

}  // namespace

std::vector<size_t> SpreadAcrossFolders(const std::vector<Job>& jobs) {
  std::vector<std::vector<size_t>> groups;  // in order of first appearance
  std::unordered_map<std::string, size_t> groupOf;
  for (size_t i = 0; i < jobs.size(); ++i) {
    auto [it, added] = groupOf.try_emplace(folderKey(jobs[i]), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  std::vector<size_t> order;
  order.reserve(jobs.size());
  // Each round takes the next job of every folder with jobs left; folders
  // done are dropped, so that a few large folders among many small ones
  // cost no more than their jobs.
  for (size_t round = 0; !groups.empty(); ++round) {
    size_t kept = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      order.push_back(groups[g][round]);
      if (round + 1 == groups[g].size()) continue;
      if (kept != g) groups[kept] = std::move(groups[g]);
      ++kept;
    }
    groups.resize(kept);
  }
  return order;
}

}  // namespace wendlow::cli
