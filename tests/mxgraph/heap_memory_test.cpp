#include "wendlow/mxgraph/heap_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory_resource>

namespace wendlow {
namespace {

// Pieces of every alignment come back aligned as asked and go back whole:
// plain ones and over-aligned ones are freed each their own way, which the
// sanitizer build checks.
TEST(HeapMemory, PiecesAreAlignedAsAskedAndFreedTheirWay) {
  std::pmr::memory_resource* heap = HeapMemory();
  for (size_t alignment : {1, 8, 16, 32, 64, 4096}) {
    for (size_t bytes : {1, 24, 1000}) {
      void* p = heap->allocate(bytes, alignment);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
      std::memset(p, 0x5a, bytes);
      heap->deallocate(p, bytes, alignment);
    }
  }
}

// Only its own pieces may be given back to it: the standard heap resource
// frees every piece as an aligned one.
TEST(HeapMemory, EqualOnlyToItself) {
  EXPECT_TRUE(HeapMemory()->is_equal(*HeapMemory()));
  EXPECT_FALSE(HeapMemory()->is_equal(*std::pmr::new_delete_resource()));
  EXPECT_FALSE(std::pmr::new_delete_resource()->is_equal(*HeapMemory()));
}

}  // namespace
}  // namespace wendlow
