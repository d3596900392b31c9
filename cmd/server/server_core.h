#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cmd/server/http_message.h"
#include "cmd/server/limits.h"
#include "cmd/server/memory_budget.h"
#include "cmd/server/metrics.h"
#include "cmd/server/router.h"
#include "cmd/server/service_state.h"
#include "cmd/server/worker_pool.h"

namespace wendlow::server {

class Connection;

// One event loop and the connections it serves. Only its own thread
// touches `connections`.
struct EventLoop {
  boost::asio::io_context io{1};
  std::unordered_set<Connection*> connections;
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
        pool(this->limits.workerThreads) {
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
  // Declared last: destroyed first, so no conversion outlives the loops.
  WorkerPool pool;
};

}  // namespace wendlow::server
