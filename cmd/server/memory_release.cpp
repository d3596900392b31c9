#include "cmd/server/memory_release.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

namespace wendlow::server {

namespace {

constexpr size_t kLargeBlock = 1 << 20;
// Free memory an arena keeps at its top before it gives it back: at the
// allocator's 128 KiB default, many small conversions end by giving back
// what the next one faults in again, and each giving back interrupts every
// core to flush its address cache. A MiB covers a small conversion and
// adds at most that per thread.
constexpr size_t kKeptFree = 1 << 20;
// A conversion from this size on leaves enough memory behind to be worth
// keeping for the next, up to the largest: past it the memory kept would be
// several times the input, for little gain, as the faults of its input-sized
// buffers outweigh it.
constexpr size_t kKeptConversion = size_t{1} << 20;
constexpr size_t kLargestKeptConversion = size_t{32} << 20;
// The memory of a conversion from this size on that is not kept is given
// back at once instead of at the next quiet second, so that the arenas of
// several workers do not each hold a conversion's worth.
constexpr size_t kLargeConversion = size_t{8} << 20;
constexpr uintptr_t kLargePage = 2 << 20;
// Below this, a buffer is left to small pages.
constexpr size_t kLargePageBuffer = 4 << 20;

// The thread that keeps a large conversion's memory, by the address of its
// marker; null when none does.
std::atomic<const void*> keeper{nullptr};
thread_local const char threadMarker = 0;

}  // namespace

void keepLargeBlocksMapped() {
  ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  ::mallopt(M_TRIM_THRESHOLD, kKeptFree);
}

void keepOrReleaseAfterConversion(size_t inputBytes) {
  if (inputBytes < kKeptConversion) return;
  const void* self = &threadMarker;
  if (inputBytes <= kLargestKeptConversion) {
    const void* current = nullptr;
    if (keeper.compare_exchange_strong(current, self) || current == self) return;
  } else {
    keeper.compare_exchange_strong(self, nullptr);  // what it kept goes too
  }
  if (inputBytes >= kLargeConversion) ::malloc_trim(0);
}

void releaseQuietThread() {
  const void* self = &threadMarker;
  keeper.compare_exchange_strong(self, nullptr);
  ::malloc_trim(0);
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

void freeSoon(std::string&& text) {
  std::string held = std::move(text);
  if (held.capacity() >= kLargePageBuffer) {
    try {
      std::thread([held = std::move(held)]() mutable { std::string().swap(held); }).detach();
    } catch (const std::system_error&) {
      // No thread: it is freed here, when `held` goes.
    }
  }
}

void releaseUnusedPages(char* buffer, size_t used, size_t size) {
  if (used >= size) return;
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Only whole pages inside the unused part.
  const auto begin = (reinterpret_cast<uintptr_t>(buffer) + used + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(page - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

MemoryRelease::MemoryRelease(boost::asio::io_context& io, const Metrics& metrics)
    : timer_(io), metrics_(metrics) {}

void MemoryRelease::stop() {
  stopped_ = true;
  timer_.cancel();
}

void MemoryRelease::tick() {
  const uint64_t traffic = metrics_.bytesIn();
  // Quiet: nothing came in since the last tick, a second ago; back-to-back
  // requests keep what they use.
  const bool quiet = traffic == trafficAtLastTick_ && metrics_.requestsInFlight() == 0;
  if (quiet && traffic != trafficAtLastTrim_) {
    ::malloc_trim(0);
    trafficAtLastTrim_ = traffic;
  }
  trafficAtLastTick_ = traffic;
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && !self->stopped_) self->tick();
  });
}

}  // namespace wendlow::server
