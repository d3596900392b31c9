/*
 * Turns a finished run into its counts, its closing text and its JSON report. Count reduces the
 * outcomes to a Tally that both formatters draw on, so they agree on what failed. Jobs and
 * outcomes are parallel lists matched by index, and unreadable folders are reported alongside them
 * as failures without a job. The JSON is appended to a string piece by piece, with
 * appendJsonString escaping file names and messages.
 */
#include "cmd/cli/report.h"

#include <cstdio>

#include "wendlow/base/utf8.h"

namespace wendlow::cli {
namespace {

const char* statusName(JobStatus status) {
  switch (status) {
    case JobStatus::Converted: return "converted";
    case JobStatus::Warning: return "warning";
    case JobStatus::Failed: return "failed";
    case JobStatus::NotStarted: break;
  }
  return "not-started";
}

// Length of the UTF-8 sequence at the start of `text`, or 0 when it is not one.
size_t utf8Length(std::string_view text) {
  if (static_cast<unsigned char>(text.front()) < 0x80) return 1;
  return utf8SequenceLength(text, 0);
}

// A JSON string; a byte that is not UTF-8 (file names may hold any) reads as U+FFFD.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.front());
    size_t length = utf8Length(text);
    if (length == 0) {
      out += "\\ufffd";
      // Skips the one bad byte, so reading resumes at the next and valid text after it survives.
      length = 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
}

// Starts with a comma, so a first member must already be in the object.
void appendMember(std::string& out, const char* key, std::string_view value) {
  out += ", \"";
  out += key;
  out += "\": ";
  appendJsonString(out, value);
}

// `format` must match the type of `value`, since snprintf cannot convert; hence the casts in
// jobRecord.
void appendNumber(std::string& out, const char* key, const char* format, auto value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  out += ", \"";
  out += key;
  out += "\": ";
  out += text;
}

std::string jobRecord(const Job& job, const Outcome& outcome) {
  std::string out = "{\"input\": ";
  appendJsonString(out, job.input);
  appendMember(out, "output", job.output);
  appendMember(out, "status", statusName(outcome.status));
  if (!outcome.warning.empty()) appendMember(out, "warning", outcome.warning);
  if (!outcome.error.empty()) appendMember(out, "error", outcome.error);
  appendNumber(out, "bytesIn", "%llu", static_cast<unsigned long long>(outcome.bytesIn));
  appendNumber(out, "bytesOut", "%llu", static_cast<unsigned long long>(outcome.bytesOut));
  appendNumber(out, "ms", "%.3f", outcome.milliseconds);
  return out + "}";
}

std::string folderRecord(const std::string& folder, const std::string& reason) {
  std::string out = "{\"input\": ";
  appendJsonString(out, folder);
  out += ", \"output\": null";
  appendMember(out, "status", "failed");
  appendMember(out, "error", "cannot read folder: " + reason);
  // Carries the same byte and time members as a job's record, so a reader of the report can treat
  // both alike.
  return out + ", \"bytesIn\": 0, \"bytesOut\": 0, \"ms\": 0}";
}

std::string plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

Tally Count(const RunRecord& run) {
  Tally tally;
  for (const Outcome& outcome : run.outcomes) {
    switch (outcome.status) {
      // A warning is also a conversion: three plain conversions and one with a warning give
      // converted 4, warnings 1.
      case JobStatus::Warning: ++tally.warnings; [[fallthrough]];
      case JobStatus::Converted: ++tally.converted; break;
      case JobStatus::Failed: ++tally.failed; break;
      case JobStatus::NotStarted: ++tally.notStarted; break;
    }
  }
  // An unreadable folder thus gives exit status 1 in an uninterrupted run, even when every file
  // converted.
  tally.failed += run.unreadableFolders.size();
  return tally;
}

std::string FormatSummary(const RunRecord& run) {
  Tally tally = Count(run);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", run.seconds);
  // Folders that could not be read are no files: counted apart, the numbers add up.
  const size_t folders = run.unreadableFolders.size();
  std::string text = "wendlow: " + std::to_string(tally.converted) + " of " +
                     plural(run.jobs.size(), "file", "files") + " converted (" +
                     std::to_string(tally.warnings) + " with warnings), " +
                     std::to_string(tally.failed - folders) + " failed, ";
  // One failed file and one unreadable folder give tally.failed 2, but the text says 1 failed, 1
  // folder could not be read.
  if (folders > 0) text += plural(folders, "folder", "folders") + " could not be read, ";
  text += std::string("in ") + seconds + "\n";
  if (run.interrupted)
    text += "wendlow: interrupted; " + plural(tally.notStarted, "file was", "files were") +
            " not started\n";
  for (const auto& [folder, reason] : run.unreadableFolders)
    text += "failed: " + folder + ": cannot read folder: " + reason + "\n";
  for (size_t i = 0; i < run.jobs.size(); ++i)
    if (run.outcomes[i].status == JobStatus::Failed)
      text += "failed: " + run.jobs[i].input + ": " + run.outcomes[i].error + "\n";
  for (size_t i = 0; i < run.jobs.size(); ++i)
    if (run.outcomes[i].status == JobStatus::Warning)
      text += "warning: " + run.jobs[i].input + ": " + run.outcomes[i].warning + "\n";
  return text;
}

std::string FormatJsonReport(const RunRecord& run) {
  Tally tally = Count(run);
  std::string out = "{\n  \"files\": [";
  // One separator runs through both loops: the first record gets a bare line break, each later one
  // a comma, also where folders give way to files. With no records the array stays empty and
  // valid.
  const char* separator = "\n    ";
  for (const auto& [folder, reason] : run.unreadableFolders) {
    out += separator + folderRecord(folder, reason);
    separator = ",\n    ";
  }
  for (size_t i = 0; i < run.jobs.size(); ++i) {
    out += separator + jobRecord(run.jobs[i], run.outcomes[i]);
    separator = ",\n    ";
  }
  // Here `failed` includes the folders, unlike in the summary, because each has a failed record in
  // the array above.
  out += "\n  ],\n  \"converted\": " + std::to_string(tally.converted) +
         ",\n  \"withWarnings\": " + std::to_string(tally.warnings) +
         ",\n  \"failed\": " + std::to_string(tally.failed) +
         ",\n  \"notStarted\": " + std::to_string(tally.notStarted) +
         ",\n  \"interrupted\": " + (run.interrupted ? "true" : "false") + "\n}\n";
  return out;
}

}  // namespace wendlow::cli
