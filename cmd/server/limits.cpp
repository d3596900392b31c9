#include "cmd/server/limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

namespace wendlow::server {

namespace {

// Physical memory, or the control group's limit when that is lower.
uint64_t machineMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
  std::ifstream cgroup("/sys/fs/cgroup/memory.max");
  std::string text;
  if (cgroup >> text && !text.empty() && text != "max") {
    uint64_t limit = std::strtoull(text.c_str(), nullptr, 10);
    if (limit > 0 && (memory == 0 || limit < memory)) memory = limit;
  }
  return memory ? memory : uint64_t{4} << 30;
}

size_t openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<size_t>(limit.rlim_cur);
}

}  // namespace

Limits resolvedLimits(Limits limits) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (limits.memoryBudget == 0) limits.memoryBudget = machineMemory() / 4;
  // The rest of the file limit stays free for the listening sockets, the
  // log and the translation table.
  if (limits.maxConnections == 0)
    limits.maxConnections = std::max<size_t>(16, openFileLimit() / 4 * 3);
  if (limits.ioThreads == 0) limits.ioThreads = cores;
  if (limits.workerThreads == 0) limits.workerThreads = cores;
  // More conversion threads than loops: the deployment sized the pool for
  // the conversions, and they all go there.
  if (limits.workerThreads > limits.ioThreads) limits.loopBodyLimit = 0;
  return limits;
}

}  // namespace wendlow::server
