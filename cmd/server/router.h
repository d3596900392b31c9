#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/server/http_message.h"

namespace wendlow::server {

// Repeated slashes joined, "." and ".." resolved, a trailing slash kept
// unless the result is "/".
std::string cleanPath(std::string_view path);

// How much of a request's body the connection loop reads before routing.
struct BodyPolicy {
  bool wanted = false;            // the handler reads the body
  std::optional<uint64_t> limit;  // none: read it whole
};
BodyPolicy bodyPolicy(const Request& request);

// The router: redirects unclean paths, then picks the handler.
Response route(const Request& request);
// The same for a request the caller gives up: its body may be changed.
Response routeOwned(Request& request);

// The route a request takes, as counted in the metrics: its path ("/" for
// the upload page and everything without a route of its own), "redirect"
// or "*".
std::string_view routeName(const Request& request);

}  // namespace wendlow::server
