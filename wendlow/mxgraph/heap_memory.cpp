#include "wendlow/mxgraph/heap_memory.h"

#include <cstddef>
#include <new>

namespace wendlow {

namespace {

constexpr size_t kPlainAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

class HeapResource final : public std::pmr::memory_resource {
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (alignment <= kPlainAlignment) return ::operator new(bytes);
    return ::operator new(bytes, std::align_val_t(alignment));
  }
  void do_deallocate(void* p, size_t bytes, size_t alignment) override {
    if (alignment <= kPlainAlignment) {
      ::operator delete(p, bytes);
    } else {
      ::operator delete(p, bytes, std::align_val_t(alignment));
    }
  }
  // Only pieces it gave may come back to it: plain and aligned ones are
  // freed differently from the standard resource's.
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

std::pmr::memory_resource* HeapMemory() {
  static HeapResource resource;
  return &resource;
}

}  // namespace wendlow
