#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wendlow::cli {

struct Progress {
  size_t done = 0;
  size_t total = 0;
  size_t failed = 0;
  uint64_t bytesIn = 0;
  double seconds = 0;  // since the run started
};

// "  40/115  34%  1.2 MB  80.1 files/s  0:00:01 elapsed  0:00:01 left  2 failed",
// cut to `width` columns.
std::string FormatProgress(const Progress& progress, size_t width);

// The progress line on a terminal, redrawn in place at most ten times a
// second; it draws nothing when disabled.
class ProgressLine {
 public:
  ProgressLine(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

  // True when standard error is a terminal and progress was not silenced.
  static bool Wanted(int fd, bool quiet);

  void Update(const Progress& progress);
  // Removes the line, leaving the cursor at the start of an empty line.
  void Clear();

 private:
  int fd_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace wendlow::cli
