#pragma once

#include <cstddef>
#include <functional>

namespace wendlow {

// Runs `work` on the calling thread and at once on up to `extra` other
// threads, and returns when every run has returned. The other threads are
// the library's: started when none is waiting, they wait half a second for
// more work before they end, and the last are ended when the program ends.
// A thread the system refuses to start is left out, so the runs must share
// the work out among themselves rather than each own a part of it. The
// threads have deep stacks (64 MiB, of which only what is used becomes
// resident), enough for any recursion the library bounds. When runs throw,
// the first exception is thrown again once all have returned.
void RunOnThreads(unsigned extra, const std::function<void()>& work);

// The threads, the calling one included, that `units` of work call for at
// `perThread` units each: at least one, at most `most`, and at most one per
// processor.
unsigned ThreadsFor(size_t units, size_t perThread, unsigned most);

}  // namespace wendlow
