/*
 * Formats the run's counters as one status line and redraws it in place on a terminal. Update
 * throttles itself by the time of the last draw, and Clear wipes the line so that other text can
 * be printed; the next Update then draws again at once.
 */
#include "cmd/cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "cmd/cli/atomic_file.h"

namespace wendlow::cli {
namespace {

std::string clockText(double seconds) {
  long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

std::string bytesText(uint64_t bytes) {
  char text[32];
  if (bytes < 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  else if (bytes < 1000ull * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

size_t terminalWidth(int fd) {
  struct winsize size {};
  // A terminal can report 0 columns; 80 is used then, which also keeps Update's width - 1 from
  // wrapping around.
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string FormatProgress(const Progress& p, size_t width) {
  int digits = static_cast<int>(std::to_string(p.total).size());
  char head[96];
  // Integer division rounds down, so 100% waits for the last file: 114 of 115 shows 99%. An empty
  // run shows 100% instead of dividing by zero.
  std::snprintf(head, sizeof head, "%*zu/%zu %3zu%%", digits, p.done, p.total,
                p.total == 0 ? 100 : p.done * 100 / p.total);
  std::string line = head;
  line += "  " + bytesText(p.bytesIn);
  double rate = p.seconds > 0 ? static_cast<double>(p.done) / p.seconds : 0;
  char rateText[48];
  std::snprintf(rateText, sizeof rateText, "  %.1f files/s", rate);
  line += rateText;
  line += "  " + clockText(p.seconds) + " elapsed";
  // The average time per file so far is applied to the rest: 40 of 115 done in 0.5 s leaves 75 *
  // 0.0125 s, about 0.94, shown as 0:00:01.
  if (p.done > 0 && p.done < p.total)
    line +=
        "  " +
        clockText(p.seconds / static_cast<double>(p.done) * static_cast<double>(p.total - p.done)) +
        " left";
  if (p.failed > 0) line += "  " + std::to_string(p.failed) + " failed";
  if (line.size() > width) line.resize(width);
  return line;
}

bool ProgressLine::Wanted(int fd, bool quiet) { return !quiet && ::isatty(fd) == 1; }

void ProgressLine::Update(const Progress& progress) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  drawn_ = true;
  // One column is left free: writing the last one makes some terminals wrap.
  std::string text(1, '\r');
  text += FormatProgress(progress, terminalWidth(fd_) - 1);
  // Erases what a longer previous line left to the right.
  text += "\x1b[K";
  (void)WriteAll(fd_, text);
}

void ProgressLine::Clear() {
  if (!enabled_ || !drawn_) return;
  (void)WriteAll(fd_, "\r\x1b[K");
  drawn_ = false;
}

}  // namespace wendlow::cli
