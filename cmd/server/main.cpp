#include "cmd/server/documents.h"
#include "cmd/server/logger.h"
#include "cmd/server/server.h"

int main() {
  using namespace wendlow::server;
  // The page template is parsed before anything is served.
  if (const auto& tpl = uploadTpl(); !tpl) {
    logLine(tpl.error().message);
    return 1;
  }
  Server server;
  constexpr const char* address = ":8080";
  logLine(std::string("Server listening on ") + address);
  auto served = server.listen(address);
  if (served) served = server.serve();
  logLine(served ? "http: Server closed" : served.error().message);
  return 1;
}
