#include "cmd/server/memory_release.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace wendlow::server {

namespace {

// Blocks from this size on are mapped of their own. Left to itself the
// allocator raises the threshold to the size of each large block freed, up
// to 32 MiB, after which a large request's buffers (body, parse, reply)
// stay in the arena of the thread that freed them, once per thread.
constexpr size_t kMappedBlock = size_t{1} << 20;
// Freed memory at an arena's top is given back past this much, when asked
// for; otherwise an arena keeps it.
constexpr size_t kTrimmedTop = size_t{128} << 10;
constexpr size_t kKeptTop = size_t{1} << 30;
// A conversion from this size on leaves enough memory behind to be worth
// keeping for the next, up to the largest: past it the memory kept would be
// several times the input, for little gain, as the faults of its input-sized
// buffers outweigh it.
constexpr size_t kKeptConversion = size_t{1} << 20;
constexpr size_t kLargestKeptConversion = size_t{32} << 20;
constexpr uintptr_t kLargePage = 2 << 20;
// Below this, a buffer is left to small pages.
constexpr size_t kLargePageBuffer = 4 << 20;

// Whether setUpAllocator ran: else the allocator trims as it does by default.
std::atomic<bool> allocatorSetUp{false};

// The thread that keeps a large conversion's memory, by the address of its
// marker; null when none does.
std::atomic<const void*> keeper{nullptr};
thread_local const char threadMarker = 0;

// Gives back the free memory at the top of this thread's arena. The
// allocator trims an arena's top only when a block of it is freed, and only
// past the trim threshold: it is lowered for one such free.
void releaseArenaTop() {
  if (!allocatorSetUp.load(std::memory_order_relaxed)) return;
  // One at a time: a thread raising the threshold again must not cut short
  // another's free.
  static std::mutex lowered;
  std::lock_guard lock(lowered);
  ::mallopt(M_TRIM_THRESHOLD, kTrimmedTop);
  // Large enough that freeing it trims; small enough to come from the arena.
  void* volatile block = ::malloc(2 * kTrimmedTop);
  ::free(block);
  ::mallopt(M_TRIM_THRESHOLD, kKeptTop);
}

// This thread's whole free memory, its arena's top and the free blocks
// inside every arena.
void releaseThreadMemory() {
  releaseArenaTop();
  ::malloc_trim(0);
}

}  // namespace

void setUpAllocator() {
  ::mallopt(M_MMAP_THRESHOLD, kMappedBlock);
  ::mallopt(M_TRIM_THRESHOLD, kKeptTop);
  allocatorSetUp = true;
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
  releaseThreadMemory();
}

void releaseQuietThread() {
  const void* self = &threadMarker;
  keeper.compare_exchange_strong(self, nullptr);
  releaseThreadMemory();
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

void releaseUnusedPages(char* buffer, size_t used, size_t size) {
  if (used >= size) return;
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Only whole pages inside the unused part.
  const auto begin = (reinterpret_cast<uintptr_t>(buffer) + used + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(buffer) + size) & ~(page - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

MemoryRelease::MemoryRelease(boost::asio::io_context& io, const Metrics& metrics,
                             OnEveryLoop onEveryLoop)
    : timer_(io), metrics_(metrics), onEveryLoop_(std::move(onEveryLoop)) {}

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
    if (onEveryLoop_) onEveryLoop_(releaseArenaTop);
    trafficAtLastTrim_ = traffic;
  }
  trafficAtLastTick_ = traffic;
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec && !self->stopped_) self->tick();
  });
}

}  // namespace wendlow::server
