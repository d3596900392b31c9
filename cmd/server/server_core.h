#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cmd/server/deadline_watch.h"
#include "cmd/server/http_message.h"
#include "cmd/server/limits.h"
#include "cmd/server/memory_budget.h"
#include "cmd/server/memory_release.h"
#include "cmd/server/metrics.h"
#include "cmd/server/router.h"
#include "cmd/server/service_state.h"
#include "cmd/server/worker_pool.h"

namespace wendlow::server {

class Connection;
struct EventLoop;

// Ends the waits of the loop's connections that are past their deadline;
// returns the soonest deadline of the others (connection.cpp).
std::chrono::steady_clock::time_point expireConnections(EventLoop& loop,
                                                        std::chrono::steady_clock::time_point now);

// One event loop and the connections it serves. Only its own thread
// touches `connections` and `deadlines`; `load` counts the connections for
// the listeners of the other loops, which hand new connections to the loop
// with the fewest.
struct EventLoop {
  boost::asio::io_context io{1};
  std::unordered_set<Connection*> connections;
  std::atomic<size_t> load{0};
  DeadlineWatch deadlines{io, [this](auto now) { return expireConnections(*this, now); }};
};

// What the listeners and connections of one server share.
struct ServerCore {
  using Handler = std::function<Response(Request&)>;
  using Policy = std::function<BodyPolicy(const Request&)>;

  ServerCore(Handler handler, Policy policy, const Limits& limits)
      : handler(std::move(handler)),
        policy(std::move(policy)),
        limits(resolvedLimits(limits)),
        budget(this->limits.memoryBudget),
        pool(this->limits.workerThreads, releaseQuietThread) {
    state.budget = &budget;
    for (unsigned i = 0; i < this->limits.ioThreads; ++i)
      loops.push_back(std::make_unique<EventLoop>());
  }

  const Handler handler;
  const Policy policy;
  const Limits limits;
  MemoryBudget budget;
  Metrics& metrics = serviceMetrics();
  ServiceState state;
  std::atomic<size_t> openConnections{0};
  // When the accept loops last logged running out of files (steady clock, ms).
  std::atomic<int64_t> acceptFailureLoggedAt{-1000000};
  std::vector<std::unique_ptr<EventLoop>> loops;

  // The loop a new connection accepted on `accepting` should go to: that
  // one, unless another serves at least two connections fewer. Each loop
  // runs its connections' small conversions itself, so an uneven share
  // would leave some cores idle while others queue requests.
  EventLoop& loopForNewConnection(EventLoop& accepting) {
    EventLoop* quietest = &accepting;
    size_t fewest = accepting.load.load(std::memory_order_relaxed);
    for (auto& loop : loops) {
      size_t load = loop->load.load(std::memory_order_relaxed);
      if (load + 1 < fewest) {
        fewest = load + 1;  // ties stay with the accepting loop
        quietest = loop.get();
      }
    }
    return *quietest;
  }
  // Declared last: destroyed first, so no conversion outlives the loops.
  WorkerPool pool;
};

}  // namespace wendlow::server
