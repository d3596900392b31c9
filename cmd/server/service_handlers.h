#pragma once

#include "cmd/server/http_message.h"

namespace wendlow::server {

// GET /healthz: 200 "ok" while serving, 503 once a shutdown has begun.
Response healthHandler(const Request& request);
// GET /metrics: the service's counters in the Prometheus text format.
Response metricsHandler(const Request& request);

}  // namespace wendlow::server
