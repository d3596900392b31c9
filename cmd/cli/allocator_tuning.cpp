#include "cmd/cli/allocator_tuning.h"

#include <malloc.h>

namespace wendlow::cli {

void TuneAllocatorForBatch() {
#if defined(__GLIBC__)
  // Large blocks (the text of a big input, its XML) come from the worker's
  // arena, not from a mapping of their own made and unmade per document.
  constexpr int kOwnMappingFrom = 32 << 20;
  // Free memory at the top of an arena stays there.
  constexpr int kGiveBackAbove = 256 << 20;
  // Arenas grow in steps of this much, in fewer calls.
  constexpr int kGrowthStep = 8 << 20;
  ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  ::mallopt(M_TRIM_THRESHOLD, kGiveBackAbove);
  ::mallopt(M_TOP_PAD, kGrowthStep);
#endif
}

}  // namespace wendlow::cli
