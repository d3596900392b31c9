#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace wendlow::server {

// What one server lets clients take: time, memory and connections. The
// defaults suit a service facing the open network; tests set small values.
struct Limits {
  using Seconds = std::chrono::duration<double>;

  // The whole request head must arrive within this time.
  Seconds headerTimeout{60};
  // A body that makes no progress for this long ends its connection.
  Seconds bodyTimeout{60};
  // A keep-alive connection without a new request closes after this.
  Seconds idleTimeout{75};
  // A reply that cannot be sent any further for this long ends the connection.
  Seconds writeTimeout{60};
  // Largest /api/convert body; a larger one is refused with 413.
  uint64_t apiBodyLimit = uint64_t{256} << 20;
  // Request bodies held at once across all connections; 0: a quarter of
  // the machine's memory.
  uint64_t memoryBudget = 0;
  // How long a body waits for room in the budget before 503.
  Seconds budgetWait{1};
  // Open connections; 0: three quarters of the open-file limit.
  size_t maxConnections = 0;
  // Threads running the event loop and threads running conversions;
  // 0: one per hardware thread.
  unsigned ioThreads = 0;
  unsigned workerThreads = 0;
  // A request whose body is at most this size is handled on the event loop
  // that read it (a 128 KiB diagram converts in about a millisecond); a
  // larger one goes to the conversion threads, so that it does not hold up
  // the loop's other connections. With more conversion threads than loops
  // every conversion goes to them.
  uint64_t loopBodyLimit = uint64_t{128} << 10;
  // Time requests in flight get to finish on a graceful shutdown.
  Seconds shutdownGrace{30};
};

// The limits with every "0: derived" member filled in for this machine.
Limits resolvedLimits(Limits limits);

}  // namespace wendlow::server
