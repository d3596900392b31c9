#include "cmd/cli/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cmd/cli/atomic_file.h"

namespace wendlow::cli {
namespace {

std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) {
  int expected = 0;
  if (gStopSignal.compare_exchange_strong(expected, signal)) return;
  RemoveTempFilesNow();
  ::_exit(128 + expected);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write fails like one on a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return gStopSignal.load(); }

}  // namespace wendlow::cli
