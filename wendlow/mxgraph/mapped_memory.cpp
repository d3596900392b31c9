#include "wendlow/mxgraph/mapped_memory.h"

#include <sys/mman.h>

#include <new>

namespace wendlow {

namespace {

class MappedResource final : public std::pmr::memory_resource {
  void* do_allocate(size_t bytes, size_t /*alignment: pages are aligned enough*/) override {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  void do_deallocate(void* p, size_t bytes, size_t /*alignment*/) override { ::munmap(p, bytes); }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

}  // namespace

std::pmr::memory_resource* MappedMemory() {
  static MappedResource resource;
  return &resource;
}

}  // namespace wendlow
