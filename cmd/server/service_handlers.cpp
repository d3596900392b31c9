/*
 * Answers the health and metrics requests in plain text, and refuses methods other than GET with a
 * 405 before looking at any state.
 */
#include "cmd/server/service_handlers.h"

#include "cmd/server/metrics.h"
#include "cmd/server/service_state.h"

namespace wendlow::server {

Response healthHandler(const Request& request) {
  if (request.method != "GET") return errorReply(405, "method not allowed");
  // A request without service state counts as healthy.
  if (request.service && request.service->draining.load()) return errorReply(503, "shutting down");
  Response response;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = "ok\n";
  return response;
}

Response metricsHandler(const Request& request) {
  if (request.method != "GET") return errorReply(405, "method not allowed");
  Response response;
  response.headers.emplace_back("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
  // Without a service or its budget the memory held is rendered as 0.
  uint64_t held = request.service && request.service->budget ? request.service->budget->held() : 0;
  response.body = serviceMetrics().render(static_cast<int64_t>(held));
  return response;
}

}  // namespace wendlow::server
