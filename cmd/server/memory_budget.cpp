/*
 * Reserves bytes by compare-and-swap; subtracting the request from the capacity, not adding it to
 * the total, avoids wraparound.
 */
#include "cmd/server/memory_budget.h"

namespace wendlow::server {

bool MemoryBudget::tryTake(uint64_t bytes) {
  uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    if (bytes > capacity_ || held > capacity_ - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

}  // namespace wendlow::server
