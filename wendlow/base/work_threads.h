#pragma once

#include <functional>

namespace wendlow {

// Runs `work` on the calling thread and at once on up to `extra` threads
// started for the call, and returns when every run has returned. A thread
// the system refuses to start is left out, so the runs must share the work
// out among themselves rather than each own a part of it. The started
// threads have deep stacks (64 MiB, of which only what is used becomes
// resident), enough for any recursion the library bounds. When runs throw,
// the first exception is thrown again once all have returned.
void RunOnThreads(unsigned extra, const std::function<void()>& work);

}  // namespace wendlow
