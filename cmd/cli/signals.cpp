#include "cmd/cli/signals.h"

#include <pthread.h>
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

// A stop signal that the run was started with ignored (nohup, or a
// background job of a shell) stays ignored: whoever started the run asked for
// it to go on through that signal.
bool ignoredAtStart(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    if (!ignoredAtStart(signal)) ::sigaction(signal, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Past the file size limit a write fails like one on a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal() { return gStopSignal.load(); }

StopSignalsBlocked::StopSignalsBlocked() {
  sigset_t stop;
  sigemptyset(&stop);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
  ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsBlocked::~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace wendlow::cli
