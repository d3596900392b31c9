#pragma once

#include <memory_resource>

namespace wendlow {

// Memory taken straight from the system in the sizes asked for, and given
// straight back: none of it stays with the allocator when it is freed. For
// few large pieces (the blocks of a monotonic resource), never for many
// small ones.
std::pmr::memory_resource* MappedMemory();

}  // namespace wendlow
