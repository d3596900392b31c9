#include "wendlow/mapping/translation_file_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace wendlow {
namespace {

// What tells one state of a file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
  }
  static bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// Changed so recently that a further change could still leave the same times.
bool changedLately(const FileIdentity& identity, int settleSeconds) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t latest = std::max(identity.modified.tv_sec, identity.changed.tv_sec);
  return settleSeconds > 0 && latest + settleSeconds >= now.tv_sec;
}

struct CachedFile {
  FileIdentity identity;
  std::shared_ptr<const TranslationTable> table;
};

std::mutex gMutex;
std::map<std::string, CachedFile, std::less<>> gFiles;

}  // namespace

std::shared_ptr<const TranslationTable> CurrentTranslationFile(const std::string& path,
                                                               int settleSeconds) {
  // Taken before reading: a change while the file is read shows at the next call.
  const std::optional<FileIdentity> identity = identityOf(path);
  // A file that cannot even be looked at cannot be opened either: the
  // common case of no table at all costs one call to the system, not two.
  if (!identity) return nullptr;
  if (!changedLately(*identity, settleSeconds)) {
    std::lock_guard lock(gMutex);
    auto it = gFiles.find(path);
    if (it != gFiles.end() && it->second.identity == *identity) return it->second.table;
  }
  std::optional<TranslationTable> read = TranslationTable::Read(path);
  if (!read) return nullptr;
  auto table = std::make_shared<const TranslationTable>(std::move(*read));
  std::lock_guard lock(gMutex);
  gFiles.insert_or_assign(path, CachedFile{*identity, table});
  return table;
}

}  // namespace wendlow
