#include "cmd/server/deadline_watch.h"

#include <algorithm>

namespace wendlow::server {

namespace {

// The least time between two checks: each looks at every connection of the
// loop, and deadlines spread over a moment are ended together instead of
// one check each.
constexpr auto checkGap = std::chrono::milliseconds(5);

}  // namespace

DeadlineWatch::DeadlineWatch(boost::asio::io_context& io, Check check)
    : timer_(io), check_(std::move(check)) {}

void DeadlineWatch::watch(Clock::time_point deadline) {
  if (deadline >= setFor_) return;
  setFor_ = deadline;
  timer_.expires_at(deadline);
  timer_.async_wait([this](const boost::system::error_code& ec) {
    if (!ec) expired();
  });
}

void DeadlineWatch::expired() {
  setFor_ = never;
  const Clock::time_point now = Clock::now();
  const Clock::time_point next = check_(now);
  if (next != never) watch(std::max(next, now + checkGap));
}

}  // namespace wendlow::server
