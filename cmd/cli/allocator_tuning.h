#pragma once

namespace wendlow::cli {

// Sets the allocator up for many documents converted one after another on
// each worker: memory freed after one document is kept for the next rather
// than handed back to the system and asked for again, since giving back and
// growing take the process's memory-map lock, which every worker's page
// faults wait on. What is kept is bounded by the largest document a worker
// has held.
void TuneAllocatorForBatch();

}  // namespace wendlow::cli
