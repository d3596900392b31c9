/*
 * Counts requests into fixed arrays of atomics and renders them, with the other counters, as
 * Prometheus text. Recording a request bumps its route and status slot and a single latency
 * bucket; the running totals that a histogram needs are summed only when rendering. Counters are
 * loaded one by one while updates go on, so a rendered page is not a snapshot of a single moment.
 */
#include "cmd/server/metrics.h"

#include <cstdio>

namespace wendlow::server {

namespace {

// Indexed by the value of Refusal, so the order must follow the enum; a reordered entry would put
// counts under the wrong label.
constexpr std::array<std::string_view, size_t(Refusal::Count)> refusalNames = {
    "header_timeout", "body_timeout",  "idle_timeout",   "write_timeout", "header_too_large",
    "body_too_large", "memory_budget", "connection_cap", "framing"};

// Six significant digits without trailing zeros: 0.0005 stays "0.0005" and 60.0 becomes "60".
void appendNumber(std::string& out, double value) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%.6g", value);
  out.append(text, static_cast<size_t>(n));
}

void appendHelp(std::string& out, std::string_view name, std::string_view type,
                std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// A metric with one value and no labels.
template <class Number>
void appendMetric(std::string& out, std::string_view name, std::string_view type,
                  std::string_view help, Number value) {
  appendHelp(out, name, type, help);
  out += name;
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

}  // namespace

Metrics& serviceMetrics() {
  static Metrics metrics;
  return metrics;
}

void Metrics::countRequest(size_t route, int status, std::chrono::nanoseconds latency) {
  // An index out of range counts under the last route, "none", so that entry must stay last.
  if (route >= routes.size()) route = routes.size() - 1;
  // A status outside 0 to 599 shares slot 0 and is printed as status="0".
  if (status < 0 || status >= statusSlots) status = 0;
  requests_[route][size_t(status)].fetch_add(1, std::memory_order_relaxed);
  double seconds = std::chrono::duration<double>(latency).count();
  // Bounds are inclusive: 0.0025 s lands in bucket 2, 0.003 s in bucket 3, and anything over 60 s
  // in the extra last bucket.
  size_t bucket = 0;
  while (bucket < latencyBounds.size() && seconds > latencyBounds[bucket]) ++bucket;
  latencyBuckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  latencyNanos_.fetch_add(uint64_t(latency.count()), std::memory_order_relaxed);
  latencyCount_.fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::render(int64_t bodyBytesHeld) const {
  std::string out;
  out.reserve(4096);
  appendHelp(out, "wendlow_http_requests_total", "counter",
             "Requests answered, by route and status.");
  for (size_t r = 0; r < routes.size(); ++r) {
    for (int status = 0; status < statusSlots; ++status) {
      uint64_t n = requests_[r][size_t(status)].load(std::memory_order_relaxed);
      // Only pairs that have occurred are printed, which spares thousands of empty lines.
      if (n == 0) continue;
      out += "wendlow_http_requests_total{route=\"";
      out += routes[r];
      out += "\",status=\"" + std::to_string(status) + "\"} " + std::to_string(n) + "\n";
    }
  }
  appendHelp(out, "wendlow_http_request_duration_seconds", "histogram",
             "Time from a complete request head to the reply handed to the socket.");
  // Prometheus buckets are cumulative: stored counts 2, 0, 3 are printed as 2, 2, 5.
  uint64_t cumulative = 0;
  for (size_t b = 0; b <= latencyBounds.size(); ++b) {
    cumulative += latencyBuckets_[b].load(std::memory_order_relaxed);
    out += "wendlow_http_request_duration_seconds_bucket{le=\"";
    if (b < latencyBounds.size()) {
      appendNumber(out, latencyBounds[b]);
    } else {
      out += "+Inf";
    }
    out += "\"} " + std::to_string(cumulative) + "\n";
  }
  out += "wendlow_http_request_duration_seconds_sum ";
  appendNumber(out, double(latencyNanos_.load()) / 1e9);
  out += "\nwendlow_http_request_duration_seconds_count " + std::to_string(latencyCount_.load()) +
         "\n";
  appendMetric(out, "wendlow_http_received_bytes_total", "counter", "Bytes read from clients.",
               bytesIn_.load());
  appendMetric(out, "wendlow_http_sent_bytes_total", "counter", "Bytes written to clients.",
               bytesOut_.load());
  appendMetric(out, "wendlow_conversions_failed_total", "counter",
               "Conversions that ended with an error.", conversionsFailed_.load());
  appendHelp(out, "wendlow_http_refusals_total", "counter",
             "Requests and connections ended by a limit, by limit.");
  // Unlike the request counts, limits never hit are printed too, with 0.
  for (size_t i = 0; i < refusalNames.size(); ++i)
    out += "wendlow_http_refusals_total{limit=\"" + std::string(refusalNames[i]) + "\"} " +
           std::to_string(refusals_[i].load()) + "\n";
  appendMetric(out, "wendlow_http_connections_open", "gauge", "Client connections open.",
               connections_.load());
  appendMetric(out, "wendlow_http_requests_in_flight", "gauge",
               "Requests read and not yet answered.", inFlight_.load());
  // This value comes from the caller, as Metrics keeps no count of held bytes.
  appendMetric(out, "wendlow_http_body_bytes_held", "gauge",
               "Request body bytes counted against the memory budget.", bodyBytesHeld);
  return out;
}

}  // namespace wendlow::server
