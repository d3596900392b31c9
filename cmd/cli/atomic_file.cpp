#include "cmd/cli/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace wendlow::cli {
namespace {

// One worker's temporary file, readable by a signal handler. While the file
// is being made the slot says so, and the handler waits for it: otherwise a
// worker could make its file just after the handler looked, and leave it.
enum SlotState : int { kIdle, kMaking, kMade };
struct TempFileSlot {
  std::atomic<int> state{kIdle};
  char path[PATH_MAX];
};

std::unique_ptr<TempFileSlot[]> gSlots;
std::atomic<size_t> gSlotCount{0};
std::atomic<unsigned long> gTempCounter{0};
// Raised by the handler before it looks at the slots; no file is made after.
std::atomic<bool> gRemoving{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string errnoText() { return std::strerror(errno); }

int openSubfolder(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder that will hold the output: `place.folder`, then each
// folder of the relative path without following links (made first when
// asked), so that nothing written leaves `place.folder`.
Result<Fd> openOutputFolder(const OutputPlace& place, std::string& leaf) {
  Fd folder(::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(place.folder + ": " + errnoText(), ErrorKind::Writing);
  std::string_view rest = place.relative;
  std::string walked = place.folder;
  for (size_t slash; (slash = rest.find('/')) != std::string_view::npos;
       rest.remove_prefix(slash + 1)) {
    std::string part(rest.substr(0, slash));
    if (part.empty() || part == "." || part == "..") continue;
    walked += "/" + part;
    Fd next(openSubfolder(folder.get(), part));
    // Made only when missing: making takes the parent's lock, which the
    // workers writing into one folder would otherwise queue on.
    if (next.get() < 0 && errno == ENOENT && place.makeFolders) {
      if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(walked + ": " + errnoText(), ErrorKind::Writing);
      next = Fd(openSubfolder(folder.get(), part));
    }
    if (next.get() < 0) {
      if (errno == ELOOP || errno == ENOTDIR)
        return fail(
            walked + ": not a folder (symbolic links are not followed below the output folder)",
            ErrorKind::Writing);
      return fail(walked + ": " + errnoText(), ErrorKind::Writing);
    }
    folder = std::move(next);
  }
  leaf = std::string(rest);
  return folder;
}

// The temporary name begins with the output's name, cut so that the whole
// fits in a folder entry (255 bytes) however long the output's name is; the
// process id and a counter keep it unique.
std::string tempNameFor(const std::string& leaf) {
  constexpr size_t kKeptBytes = 200;
  static const std::string pid = std::to_string(::getpid());
  size_t kept = std::min(leaf.size(), kKeptBytes);
  while (kept < leaf.size() && kept > 0 && (static_cast<unsigned char>(leaf[kept]) & 0xC0) == 0x80)
    --kept;  // cut between characters
  std::string name = ".";
  name.append(leaf, 0, kept);
  name += ".tmp.";
  name += pid;
  name += '.';
  name += std::to_string(gTempCounter.fetch_add(1));
  return name;
}

// Notes the path before the file is made; false when the run is being
// stopped at once and no file may be made any more.
bool noteTemp(size_t slot, const std::string& path) {
  if (slot >= gSlotCount.load() || path.size() >= PATH_MAX) return !gRemoving.load();
  std::memcpy(gSlots[slot].path, path.c_str(), path.size() + 1);
  gSlots[slot].state.store(kMaking);
  if (!gRemoving.load()) return true;
  gSlots[slot].state.store(kIdle);
  return false;
}

// The file of a noted path was made (or not): the handler may act on it now.
void tempMade(size_t slot, bool made) {
  if (slot < gSlotCount.load()) gSlots[slot].state.store(made ? kMade : kIdle);
}

void forgetTemp(size_t slot) {
  if (slot < gSlotCount.load()) gSlots[slot].state.store(kIdle);
}

// Waits, at most about a second, while a worker is between noting its path
// and making the file; making it takes one system call.
void waitWhileMaking(const TempFileSlot& slot) {
  const timespec pause{0, 100'000};
  for (int i = 0; i < 10'000 && slot.state.load() == kMaking; ++i) ::nanosleep(&pause, nullptr);
}

// Renames without replacing an existing file: the kernel refuses in one step
// where it can, otherwise a hard link does the same.
int renameKeepingExisting(int folder, const char* from, const char* to) {
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(folder, from, folder, to, 0) != 0) return -1;
  ::unlinkat(folder, from, 0);
  return 0;
}

std::string existsMessage(const std::string& shown) {
  return shown + " exists already (use --force to replace it)";
}

}  // namespace

void ReserveTempFileSlots(size_t workers) {
  gSlots = std::make_unique<TempFileSlot[]>(workers);
  gSlotCount.store(workers);
}

void RemoveTempFilesNow() {
  gRemoving.store(true);
  size_t count = gSlotCount.load();
  for (size_t i = 0; i < count; ++i) {
    waitWhileMaking(gSlots[i]);
    // Still making after the wait: this thread was stopped in the middle of
    // it, and the file may be there. The name is this process's own.
    if (gSlots[i].state.load() != kIdle) ::unlink(gSlots[i].path);
  }
}

bool OutputExists(const OutputPlace& place) {
  std::string path = ShownPath(place);
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

Result<void> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errnoText(), ErrorKind::Writing);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Result<void> WriteFileAtomically(const OutputPlace& place, std::string_view bytes, bool overwrite,
                                 size_t slot) {
  std::string shown = ShownPath(place);
  std::string leaf;
  auto folder = openOutputFolder(place, leaf);
  if (!folder) return std::unexpected(folder.error());
  std::string tempName = tempNameFor(leaf);
  std::string tempPath = shown.substr(0, shown.size() - leaf.size()) + tempName;

  // Note the name before the file exists, so that a signal never misses it.
  if (!noteTemp(slot, tempPath)) return fail(shown + ": stopped", ErrorKind::Writing);
  Fd temp(::openat(folder->get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  tempMade(slot, temp.get() >= 0);
  if (temp.get() < 0) return fail(shown + ": " + errnoText(), ErrorKind::Writing);
  auto discard = [&](std::string message) {
    ::unlinkat(folder->get(), tempName.c_str(), 0);
    forgetTemp(slot);
    return fail(std::move(message), ErrorKind::Writing);
  };
  if (auto written = WriteAll(temp.get(), bytes); !written)
    return discard(shown + ": " + written.error().message);
  if (::close(temp.release()) != 0) return discard(shown + ": " + errnoText());

  int renamed = overwrite ? ::renameat(folder->get(), tempName.c_str(), folder->get(), leaf.c_str())
                          : renameKeepingExisting(folder->get(), tempName.c_str(), leaf.c_str());
  if (renamed != 0)
    return discard(errno == EEXIST ? existsMessage(shown) : shown + ": " + errnoText());
  forgetTemp(slot);
  return {};
}

}  // namespace wendlow::cli
