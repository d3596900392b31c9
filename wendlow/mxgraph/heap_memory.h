#pragma once

#include <memory_resource>

namespace wendlow {

// The heap as a memory resource for cell texts and cell blocks. Unlike the
// standard new/delete resource, which asks for every piece with an
// alignment (a slower path through the allocator, for allocating and for
// freeing), it asks for ordinary pieces as plain new does.
std::pmr::memory_resource* HeapMemory();

}  // namespace wendlow
