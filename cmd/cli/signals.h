#pragma once

#include <signal.h>

namespace wendlow::cli {

// Handles SIGINT, SIGTERM and SIGHUP: the first asks the run to stop starting
// files; a second removes the temporary files in flight and ends the process
// at once with 128 + the signal number. One of them that is ignored when the
// run starts (as under nohup) stays ignored. SIGPIPE and SIGXFSZ are ignored, so
// that a closed standard output or a file grown past its limit is a write error.
void InstallStopSignals();

// 0, or the first stop signal received.
int StopSignal();

// Blocks the stop signals in this thread while it lives (threads started
// meanwhile keep them blocked) and restores the mask after.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace wendlow::cli
