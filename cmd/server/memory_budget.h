#pragma once

#include <atomic>
#include <cstdint>

namespace wendlow::server {

// Bytes of request bodies the server holds at once. A request takes its
// share before its body is read and gives it back once answered.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t capacity) : capacity_(capacity) {}

  // Takes `bytes` when they fit beside what is held; false leaves it unchanged.
  bool tryTake(uint64_t bytes);
  void give(uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
  uint64_t held() const { return held_.load(std::memory_order_relaxed); }
  uint64_t capacity() const { return capacity_; }

 private:
  const uint64_t capacity_;
  std::atomic<uint64_t> held_{0};
};

}  // namespace wendlow::server
