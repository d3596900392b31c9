#pragma once

#include <cstddef>
#include <functional>

namespace wendlow::cli {

// Runs `task(index, worker)` once for each index in [0, count), in order, on
// `workers` threads, each holding one index at a time; once `stopping()` is
// true no further index is started. When the system makes fewer threads,
// the run goes on with those; when it makes none, the calling thread runs
// the tasks itself as worker 0. Meanwhile the calling thread calls
// `tick()` about ten times a second, and once more at the end. Returns the
// number of indexes started.
size_t RunPool(size_t count, unsigned workers, const std::function<bool()>& stopping,
               const std::function<void(size_t index, unsigned worker)>& task,
               const std::function<void()>& tick);

}  // namespace wendlow::cli
