#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

#include "cmd/server/metrics.h"

namespace wendlow::server {

// Gives freed memory back to the system once the server goes quiet.
// Conversions free their many small blocks into the allocator's per-thread
// arenas, which keep them; after a burst of load that stays resident unless
// the arenas are trimmed. A second without requests after some traffic
// trims them once.
class MemoryRelease : public std::enable_shared_from_this<MemoryRelease> {
 public:
  MemoryRelease(boost::asio::io_context& io, const Metrics& metrics);
  void start() { tick(); }
  void stop();

 private:
  void tick();

  boost::asio::steady_timer timer_;
  const Metrics& metrics_;
  uint64_t trafficAtLastTrim_ = 0;
  bool stopped_ = false;
};

// Fixes the allocator's threshold for mapping blocks of their own. Left to
// itself the allocator raises it to the size of each large block freed, up
// to 32 MiB, after which the buffers of a large request (body, parse, reply)
// come from the arena of the thread that converted it and stay there when
// freed, once per worker thread. Fixed, they are mapped and unmapped.
// Each arena also keeps a MiB free at its top instead of giving it back
// after every small conversion; the quiet-time trim gives it back.
void keepLargeBlocksMapped();

// Gives the memory of a large conversion, freed in many small blocks, back
// to the system at once instead of at the next quiet second, so that the
// arenas of several workers do not each hold a conversion's worth.
void releaseAfterLargeConversion(size_t inputBytes);

// Asks for large pages behind a large buffer not yet written, such as a
// request body about to be read: a few faults fill it instead of one per
// 4 KiB page.
void adviseLargePages(char* buffer, size_t size);

}  // namespace wendlow::server
