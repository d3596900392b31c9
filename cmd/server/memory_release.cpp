#include "cmd/server/memory_release.h"

#include <malloc.h>

namespace wendlow::server {

namespace {

constexpr size_t kLargeBlock = 1 << 20;
constexpr size_t kLargeConversion = 8 << 20;

}  // namespace

void keepLargeBlocksMapped() { ::mallopt(M_MMAP_THRESHOLD, kLargeBlock); }

void releaseAfterLargeConversion(size_t inputBytes) {
  if (inputBytes >= kLargeConversion) ::malloc_trim(0);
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
