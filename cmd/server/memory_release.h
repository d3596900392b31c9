#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "cmd/server/metrics.h"

namespace wendlow::server {

// Gives freed memory back to the system once the server goes quiet.
// Conversions free their many small blocks into the allocator's per-thread
// arenas, which keep them; after a burst of load that stays resident unless
// the arenas are trimmed. After a whole second without traffic following
// some, they are trimmed once; back-to-back requests keep what they use.
class MemoryRelease : public std::enable_shared_from_this<MemoryRelease> {
 public:
  MemoryRelease(boost::asio::io_context& io, const Metrics& metrics);
  void start() { tick(); }
  void stop();

 private:
  void tick();

  boost::asio::steady_timer timer_;
  const Metrics& metrics_;
  uint64_t trafficAtLastTick_ = 0;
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

// On the thread that has just converted `inputBytes`: a large conversion
// (1 to 32 MiB of input) frees its many small blocks into the thread's
// arena, and the next one on this thread reuses them instead of faulting
// fresh pages in. One thread of the whole server keeps them. On any other
// thread, and after a larger conversion, they stay as before: until the
// next quiet second, or from 8 MiB of input on, the arenas are trimmed now.
void keepOrReleaseAfterConversion(size_t inputBytes);

// On a conversion thread gone quiet: trims the arenas, giving back what
// the server kept on it for the next large conversion.
void releaseQuietThread();

// Asks for large pages behind a large buffer not yet written, such as a
// request body about to be read: a few faults fill it instead of one per
// 4 KiB page.
void adviseLargePages(char* buffer, size_t size);

// Frees a text no longer needed, such as the XML of a reply just escaped:
// one of several MiB on a thread of its own, as giving back its pages takes
// milliseconds that the reply need not wait for; a smaller one at once.
// `text` is left empty.
void freeSoon(std::string&& text);

// Gives back the whole pages of `buffer` from byte `used` on, whose content
// is no longer needed; reading them afterwards gives zeros. `buffer` holds
// `size` bytes, from the allocator or a mapping of its own.
void releaseUnusedPages(char* buffer, size_t used, size_t size);

}  // namespace wendlow::server
