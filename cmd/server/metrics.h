#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace wendlow::server {

// Why the server refused or ended a request or connection on its own.
enum class Refusal {
  HeaderTimeout,
  BodyTimeout,
  IdleTimeout,
  WriteTimeout,
  HeaderTooLarge,
  BodyTooLarge,
  MemoryBudget,
  ConnectionCap,
  Framing,
  Count
};

// The service's counters, read by GET /metrics. Every update is one atomic
// operation, so the connections never wait on each other.
class Metrics {
 public:
  // The routes requests are counted by, in the order they are printed.
  static constexpr std::array<std::string_view, 10> routes = {
      "/",        "/convert", "/api/convert", "/openapi.json", "/swagger", "/healthz", "/metrics",
      "redirect", "*",        "none"};
  // Upper bounds of the latency buckets, in seconds.
  static constexpr std::array<double, 14> latencyBounds = {
      0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10, 60};

  void countRequest(size_t route, int status, std::chrono::nanoseconds latency);
  void countRefusal(Refusal why) { refusals_[size_t(why)].fetch_add(1, std::memory_order_relaxed); }
  void countConversionFailure() { conversionsFailed_.fetch_add(1, std::memory_order_relaxed); }
  void addBytesIn(uint64_t n) { bytesIn_.fetch_add(n, std::memory_order_relaxed); }
  void addBytesOut(uint64_t n) { bytesOut_.fetch_add(n, std::memory_order_relaxed); }
  void connectionOpened() { connections_.fetch_add(1, std::memory_order_relaxed); }
  void connectionClosed() { connections_.fetch_sub(1, std::memory_order_relaxed); }
  void requestStarted() { inFlight_.fetch_add(1, std::memory_order_relaxed); }
  void requestFinished() { inFlight_.fetch_sub(1, std::memory_order_relaxed); }

  int64_t connectionsOpen() const { return connections_.load(std::memory_order_relaxed); }
  int64_t requestsInFlight() const { return inFlight_.load(std::memory_order_relaxed); }
  uint64_t bytesIn() const { return bytesIn_.load(std::memory_order_relaxed); }
  uint64_t refusals(Refusal why) const { return refusals_[size_t(why)].load(); }

  // The Prometheus text exposition of every counter.
  std::string render(int64_t bodyBytesHeld) const;

 private:
  static constexpr int statusSlots = 600;
  std::array<std::array<std::atomic<uint64_t>, statusSlots>, routes.size()> requests_{};
  std::array<std::atomic<uint64_t>, latencyBounds.size() + 1> latencyBuckets_{};
  std::atomic<uint64_t> latencyNanos_{0};
  std::atomic<uint64_t> latencyCount_{0};
  std::array<std::atomic<uint64_t>, size_t(Refusal::Count)> refusals_{};
  std::atomic<uint64_t> conversionsFailed_{0};
  std::atomic<uint64_t> bytesIn_{0};
  std::atomic<uint64_t> bytesOut_{0};
  std::atomic<int64_t> connections_{0};
  std::atomic<int64_t> inFlight_{0};
};

// The counters of the process. Conversions count their failures here.
Metrics& serviceMetrics();

}  // namespace wendlow::server
