/*
 * Carries out one run from parsed options to exit status. Run checks the report folder, picks the
 * table and plans the outputs first, so usage errors end it before a file is converted. convertAll
 * then fills one outcome per job on the worker pool while a ProgressLine shows shared atomic
 * counters. The outcomes, with the plan's jobs and unreadable folders, form a RunRecord that feeds
 * the closing text, the status and the JSON report. A run stopped by a signal still goes through
 * these last steps once the pool returns.
 */
#include "cmd/cli/run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "cmd/cli/atomic_file.h"
#include "cmd/cli/convert_job.h"
#include "cmd/cli/output_mapping.h"
#include "cmd/cli/progress_line.h"
#include "cmd/cli/report.h"
#include "cmd/cli/signals.h"
#include "cmd/cli/terminal_text.h"
#include "cmd/cli/translation_table_choice.h"
#include "cmd/cli/worker_pool.h"

namespace wendlow::cli {
namespace {

namespace fs = std::filesystem;

void say(const std::string& line) { std::cerr << "wendlow: " << TerminalSafe(line) << '\n'; }

int usageError(const std::string& message) {
  say(message);
  std::cerr << "Run with --help for more information.\n";
  return kExitUsage;
}

// The counters the workers move and the progress line reads.
struct LiveCounts {
  std::atomic<size_t> done{0};
  std::atomic<size_t> failed{0};
  std::atomic<uint64_t> bytesIn{0};
};

// The report's folder must exist, so that a run is not lost for want of it.
bool reportFolderExists(const std::string& path) {
  fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  return folder.empty() || fs::is_directory(folder, error);
}

Result<void> writeReport(const std::string& path, const std::string& json) {
  fs::path file(path);
  std::string folder = file.parent_path().string();
  OutputPlace place{folder.empty() ? "." : folder, file.filename().string()};
  return WriteFileAtomically(place, json, true, 0);
}

// A lone conversion shows only its own warning or error; a batch its summary.
void showEnd(const Options& options, const RunRecord& run) {
  // An interrupted run takes the summary even with one job, as that job may never have started and
  // so have nothing to show.
  if (run.jobs.size() == 1 && run.unreadableFolders.empty() && !run.interrupted) {
    const Outcome& outcome = run.outcomes.front();
    if (outcome.status == JobStatus::Failed) say(run.jobs.front().input + ": " + outcome.error);
    if (outcome.status == JobStatus::Warning) say(run.jobs.front().input + ": " + outcome.warning);
    return;
  }
  if (!options.quiet) {
    std::cerr << TerminalSafe(FormatSummary(run));
    return;
  }
  // Quiet batches still name their failures.
  for (size_t i = 0; i < run.jobs.size(); ++i)
    if (run.outcomes[i].status == JobStatus::Failed)
      say(run.jobs[i].input + ": " + run.outcomes[i].error);
  for (const auto& [folder, reason] : run.unreadableFolders)
    say(folder + ": cannot read folder: " + reason);
}

int exitStatus(const RunRecord& run, int signal) {
  // A signal outranks failures, following the shell convention: SIGINT is 2 and gives 130.
  if (signal != 0) return 128 + signal;
  return Count(run).failed > 0 ? kExitSomeFailed : kExitConverted;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// Converts every job on the workers, drawing progress meanwhile, until done
// or a stop signal; jobs never started keep their NotStarted outcome.
std::vector<Outcome> convertAll(const std::vector<Job>& jobs, const JobSettings& settings,
                                unsigned workers, bool quiet, Clock::time_point started) {
  // Sized up front, so each job writes its own slot and no slot moves while workers run; no lock
  // is needed.
  std::vector<Outcome> outcomes(jobs.size());
  LiveCounts live;
  ProgressLine progress(STDERR_FILENO, ProgressLine::Wanted(STDERR_FILENO, quiet));
  bool stopNoted = false;
  RunPool(
      jobs.size(), workers, [] { return StopSignal() != 0; },
      [&](size_t index, unsigned worker) {
        outcomes[index] = RunJob(jobs[index], settings, worker);
        live.bytesIn += outcomes[index].bytesIn;
        if (outcomes[index].status == JobStatus::Failed) ++live.failed;
        // `done` moves last and the progress call reads it first, so a job counted as done already
        // has its bytes and failure counted.
        ++live.done;
      },
      [&] {
        if (StopSignal() != 0 && !stopNoted) {
          stopNoted = true;
          // Clears so the message does not land on the progress text; the next Update draws again
          // at once.
          progress.Clear();
          say("stopping: finishing the files in flight (interrupt again to abandon them)");
        }
        progress.Update({live.done, jobs.size(), live.failed, live.bytesIn, secondsSince(started)});
      });
  progress.Clear();
  return outcomes;
}

}  // namespace

int Run(const Options& options) {
  auto started = Clock::now();
  if (!options.reportPath.empty() && !reportFolderExists(options.reportPath))
    return usageError("--report " + options.reportPath + ": no such folder");
  std::string tableNote;
  auto table = ChooseTable(options, tableNote);
  if (!table) return usageError(table.error().message);
  if (!tableNote.empty()) say(tableNote);

  auto plan = PlanRun(options);
  if (!plan) return usageError(plan.error().message);
  for (const std::string& note : plan->notes) say(note);
  if (!plan->outputFolder.empty()) {
    std::error_code error;
    // Made after planning succeeded, so a collision leaves no new folder behind. A folder that
    // already exists is not an error.
    fs::create_directories(plan->outputFolder, error);
    if (error) return usageError(plan->outputFolder + ": " + error.message());
  }

  unsigned workers = options.jobs > 0 ? options.jobs : AvailableProcessors();
  // No more workers than jobs: 3 jobs on 8 processors use 3, 200 use 8, and an empty folder uses
  // 1. clamp needs an upper bound of at least 1, which both sources of `workers` give.
  workers = static_cast<unsigned>(std::clamp<size_t>(plan->jobs.size(), 1, workers));
  ReserveTempFileSlots(workers);
  InstallStopSignals();
  JobSettings settings{{*table, options.allPages}, options.force};
  std::vector<Outcome> outcomes = convertAll(plan->jobs, settings, workers, options.quiet, started);

  // Read once, so that the summary, the report and the exit status agree on whether the run was
  // interrupted.
  int signal = StopSignal();
  RunRecord run{plan->jobs, outcomes, plan->unreadableFolders, signal != 0, secondsSince(started)};
  showEnd(options, run);
  int status = exitStatus(run, signal);
  if (!options.reportPath.empty()) {
    if (auto written = writeReport(options.reportPath, FormatJsonReport(run)); !written) {
      say("--report: " + written.error().message);
      // A lost report turns success into 1 but leaves 1 or a signal status as it is.
      if (status == kExitConverted) status = kExitSomeFailed;
    }
  }
  return status;
}

}  // namespace wendlow::cli
