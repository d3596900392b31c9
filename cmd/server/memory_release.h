#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <memory>

#include "cmd/server/metrics.h"

namespace wendlow::server {

// Gives freed memory back to the system once the server goes quiet: after a
// whole second without traffic following some, the free blocks of every
// arena go back, and each event loop gives back the top of its own.
class MemoryRelease : public std::enable_shared_from_this<MemoryRelease> {
 public:
  // `onEveryLoop` runs a task once on each event-loop thread.
  using OnEveryLoop = std::function<void(std::function<void()>)>;

  MemoryRelease(boost::asio::io_context& io, const Metrics& metrics, OnEveryLoop onEveryLoop = {});
  void start() { tick(); }
  void stop();

 private:
  void tick();

  boost::asio::steady_timer timer_;
  const Metrics& metrics_;
  const OnEveryLoop onEveryLoop_;
  uint64_t trafficAtLastTick_ = 0;
  uint64_t trafficAtLastTrim_ = 0;
  bool stopped_ = false;
};

// Sets the allocator up for the server, before its threads start. Blocks
// from 1 MiB on (bodies, replies, the parse index, the XML, the blocks the
// records are kept in) are mapped of their own and unmapped when freed; the
// many small ones come from the arena of the thread that takes them, and an
// arena keeps what is freed at its top: see keepOrReleaseAfterConversion.
void setUpAllocator();

// On the thread that has just converted `inputBytes`: a large conversion
// (1 to 32 MiB of input) leaves its memory faulted in, and the next one on
// this thread reuses it instead of faulting it in again. One thread of the
// whole server keeps that memory; on any other thread, and after a larger
// conversion, it is given back now. Small conversions leave what they free
// where it is.
void keepOrReleaseAfterConversion(size_t inputBytes);

// On a thread gone quiet: gives back what its arena keeps, and what the
// server kept on it for the next large conversion.
void releaseQuietThread();

// Asks for large pages behind a large buffer not yet written, such as a
// request body about to be read: a few faults fill it instead of one per
// 4 KiB page.
void adviseLargePages(char* buffer, size_t size);

// Gives back the whole pages of `buffer` from byte `used` on, whose content
// is no longer needed; reading them afterwards gives zeros. `buffer` holds
// `size` bytes, from the allocator or a mapping of its own.
void releaseUnusedPages(char* buffer, size_t used, size_t size);

}  // namespace wendlow::server
