#include "cmd/server/memory_release.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace wendlow::server {

namespace {

constexpr size_t kLargeBlock = 1 << 20;
// Free memory an arena keeps at its top before it gives it back: at the
// allocator's 128 KiB default, many small conversions end by giving back
// what the next one faults in again, and each giving back interrupts every
// core to flush its address cache. A MiB covers a small conversion and
// adds at most that per thread.
constexpr size_t kKeptFree = 1 << 20;
constexpr size_t kLargeConversion = 8 << 20;
constexpr uintptr_t kLargePage = 2 << 20;
// Below this, a buffer is left to small pages.
constexpr size_t kLargePageBuffer = 4 << 20;

}  // namespace

void keepLargeBlocksMapped() {
  ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

void releaseAfterLargeConversion(size_t inputBytes) {
  if (inputBytes >= kLargeConversion) ::malloc_trim(0);
}

void adviseLargePages(char* buffer, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kLargePageBuffer) return;
  // Only whole large pages inside the buffer.
  const auto begin = (reinterpret_cast<uintptr_t>(buffer) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(kLargePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)buffer;
  (void)size;
#endif
}

MemoryRelease::MemoryRelease(boost::asio::io_context& io, const Metrics& metrics)
    : timer_(io), metrics_(metrics) {}

void MemoryRelease::stop() {
  stopped_ = true;
  timer_.cancel();
}

void MemoryRelease::tick() {
  uint64_t traffic = metrics_.bytesIn();
  if (traffic != trafficAtLastTrim_ && metrics_.requestsInFlight() == 0) {
    ::malloc_trim(0);
    trafficAtLastTrim_ = traffic;
  }
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && !self->stopped_) self->tick();
  });
}

}  // namespace wendlow::server
