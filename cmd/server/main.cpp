#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "cmd/server/documents.h"
#include "cmd/server/logger.h"
#include "cmd/server/memory_release.h"
#include "cmd/server/options.h"
#include "cmd/server/server.h"

namespace {

// Connections are files: take every file the system allows this process.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace wendlow::server;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parseOptions(args);
  if (!options) {
    std::fprintf(stderr, "wendlow-server: %s\n%s", options.error().message.c_str(),
                 "Run wendlow-server --help for the flags.\n");
    return 2;
  }
  if (options->help) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("%.*s\n", int(serverVersion.size()), serverVersion.data());
    return 0;
  }
  // The page template is parsed before anything is served.
  if (const auto& tpl = uploadTpl(); !tpl) {
    logLine(tpl.error().message);
    return 1;
  }
  raiseOpenFileLimit();
  keepLargeBlocksMapped();

  // SIGTERM and SIGINT are taken by one thread, which shuts down gracefully;
  // blocked here, they stay blocked in every thread started after.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Server server(routeOwned, bodyPolicy, options->limits);
  auto listening = server.listen(options->listen);
  if (!listening) {
    logLine("Server listening on " + options->listen);
    logLine(listening.error().message);
    return 1;
  }
  logLine("Server listening on " + server.boundAddress());

  std::atomic<bool> failing{false};
  std::thread signalThread([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    if (failing) return;  // woken by the failure path below
    logLine(std::string("received ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
    server.shutdown(server.limits().shutdownGrace);
  });
  auto served = server.serve();
  if (served) {
    signalThread.join();
    logLine("server stopped");
    return 0;
  }
  logLine(served.error().message);
  failing = true;
  pthread_kill(signalThread.native_handle(), SIGTERM);
  signalThread.join();
  return 1;
}
