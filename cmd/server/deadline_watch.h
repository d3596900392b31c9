#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>

namespace wendlow::server {

// One timer for every time-out of an event loop's connections. A
// connection keeps its own deadline and asks to be looked at by then; the
// timer is set again only when that is sooner than it is set for. Deadlines
// that move later, as they do with each step of a busy connection, cost no
// system call: when the timer goes off, `check` ends what is due and names
// the soonest deadline still to come.
class DeadlineWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::time_point never = Clock::time_point::max();
  // Ends what is due at `now`; returns the soonest deadline left, or never.
  using Check = std::function<Clock::time_point(Clock::time_point now)>;

  DeadlineWatch(boost::asio::io_context& io, Check check);

  // The check runs at `deadline` or soon after.
  void watch(Clock::time_point deadline);

 private:
  void expired();

  boost::asio::steady_timer timer_;
  Check check_;
  Clock::time_point setFor_ = never;
};

}  // namespace wendlow::server
