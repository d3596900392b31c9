#pragma once

#include <memory_resource>

namespace wendlow {

// Memory mapped from the system in the sizes asked for, and unmapped half a
// second after it is given back unless a piece of the same size is asked
// for meanwhile: none of it stays with the allocator, and a process that
// goes quiet keeps none of it, while back-to-back conversions reuse pages
// already faulted in. For few large pieces (the blocks of a monotonic
// resource), never for many small ones. Safe to use from several threads.
std::pmr::memory_resource* MappedMemory();

}  // namespace wendlow
