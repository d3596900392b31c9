// Serves the real routes on an ephemeral loopback port and prints it, so
// that tests can run beside a service on :8080.
#include <cstdio>

#include "cmd/server/logger.h"
#include "cmd/server/server.h"

int main() {
  using namespace wendlow::server;
  Server server;
  if (auto listening = server.listen("127.0.0.1:0"); !listening) {
    logLine(listening.error().message);
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  auto served = server.serve();
  if (!served) logLine(served.error().message);
  return 1;
}
