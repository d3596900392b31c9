#pragma once

#include <atomic>

#include "cmd/server/memory_budget.h"

namespace wendlow::server {

// What the service routes /healthz and /metrics report about their server.
struct ServiceState {
  std::atomic<bool> draining{false};  // a graceful shutdown has begun
  const MemoryBudget* budget = nullptr;
};

}  // namespace wendlow::server
