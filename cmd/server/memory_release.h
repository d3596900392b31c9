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

}  // namespace wendlow::server
