/*
 * Takes one job through reading, converting and writing, and reports the result and the time taken
 * as an Outcome. The first step to fail leaves its message there and ends the job. The status
 * begins as failed, so only a finished write can change it.
 */
#include "cmd/cli/convert_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "cmd/cli/atomic_file.h"

namespace wendlow::cli {
namespace {

Result<std::string> readAll(int fd) {
  std::string text;
  struct stat info;
  // The size is only a hint that saves regrowing; the loop reads to the end whatever it says, so
  // pipes work too.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    text.reserve(static_cast<size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno), ErrorKind::File);
    }
    text.append(chunk, static_cast<size_t>(n));
  }
}

// "-" means standard input, which is left open; a file opened here is closed again even when
// reading fails.
Result<std::string> readInput(const std::string& input) {
  if (input == "-") return readAll(STDIN_FILENO);
  int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno), ErrorKind::File);
  auto text = readAll(fd);
  ::close(fd);
  return text;
}

// A failed write to standard output may leave part of the text there, whereas a file appears whole
// or not at all.
Result<void> writeOutput(const Job& job, const std::string& xml, const JobSettings& settings,
                         size_t slot) {
  if (WritesStandardOutput(job)) {
    auto written = WriteAll(STDOUT_FILENO, xml);
    if (!written) return fail("standard output: " + written.error().message, ErrorKind::Writing);
    return {};
  }
  return WriteFileAtomically(job.place, xml, settings.overwrite, slot);
}

// The early look at the output only saves work: without overwriting, WriteFileAtomically still
// refuses a file that appears in the meantime.
void runSteps(const Job& job, const JobSettings& settings, size_t slot, Outcome& outcome) {
  // An output that is kept anyway is not worth converting.
  if (!settings.overwrite && !WritesStandardOutput(job) && OutputExists(job.place)) {
    outcome.error = job.output + " exists already (use --force to replace it)";
    return;
  }
  auto text = readInput(job.input);
  if (!text) {
    outcome.error = "cannot read: " + text.error().message;
    return;
  }
  // Taken before the text is released below, and kept even if the conversion fails.
  outcome.bytesIn = text->size();
  auto conversion = Convert(*text, settings.convert);
  if (!conversion) {
    outcome.error = conversion.error().message;
    return;
  }
  std::string().swap(*text);  // the input is not needed while writing
  if (auto written = writeOutput(job, conversion->xml, settings, slot); !written) {
    outcome.error = written.error().message;
    return;
  }
  outcome.bytesOut = conversion->xml.size();
  outcome.warning = std::move(conversion->warning);
  // Tests the outcome's copy, as the conversion's own warning has just been moved from.
  outcome.status = outcome.warning.empty() ? JobStatus::Converted : JobStatus::Warning;
}

}  // namespace

Outcome RunJob(const Job& job, const JobSettings& settings, size_t slot) {
  auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.status = JobStatus::Failed;
  runSteps(job, settings, slot, outcome);
  outcome.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return outcome;
}

}  // namespace wendlow::cli
