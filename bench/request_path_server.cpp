// The server with the conversion taken out: POST /api/convert is answered
// with the reply the real handler gave once, at start, for the body in the
// file named on the command line, and logs four lines of the real handler's
// form.
// What a request costs here is what the server itself spends on it (reading,
// parsing, routing, logging, metrics, writing, the event loop and the
// system calls) apart from the library and the API body's JSON.
// Every other route is the real one. Prints "listening on 127.0.0.1:PORT"
// and serves until killed.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cmd/server/logger.h"
#include "cmd/server/router.h"
#include "cmd/server/server.h"

namespace {

using namespace wendlow::server;

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: request_path_server API_BODY_FILE\n");
    return 2;
  }
  Request sample;
  sample.method = "POST";
  sample.target = sample.path = "/api/convert";
  sample.remoteAddr = "127.0.0.1:1";
  sample.body = readFile(argv[1]);
  const size_t inputBytes = sample.body.size();
  const Response ready = routeOwned(sample);
  if (ready.status != 200) {
    std::fprintf(stderr, "request_path_server: the body converts with status %d\n", ready.status);
    return 1;
  }
  const std::string xmlBytes = std::to_string(ready.body.size());

  auto handler = [&](Request& request) -> Response {
    if (request.method != "POST" || request.path != "/api/convert") return routeOwned(request);
    // The real handler's lines, of the same form and about the same length
    // (the input counted here is the whole body, not the document in it).
    logLine("[api] " + request.method + " " + request.path + " from " + request.remoteAddr);
    logLine("[convert] starting, input bytes: " + std::to_string(inputBytes));
    logLine("[convert] done, output bytes: " + xmlBytes);
    logLine("[api] conversion succeeded, warn: \"\", bytes out: " + xmlBytes);
    return ready;
  };
  Server server(handler, bodyPolicy);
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
