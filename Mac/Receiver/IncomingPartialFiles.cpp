/*
 * Derives the on-disk name for a file still being received and deletes such files when an earlier
 * process left them in a folder. A cleanup starts from an open folder descriptor: the folder's
 * identity picks a once-flag from a process-wide table, and the first caller to reach that flag
 * lists the folder and unlinks what qualifies. The table's mutex covers only the lookup, while the
 * once-flag makes callers for the same folder wait until its cleanup has ended. Failures are
 * passed over silently, so a caller can't tell an empty folder from an unreadable one.
 */
#include "Mac/Receiver/IncomingPartialFiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/FileSystemFaults.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Crypto/ByteEncoding.hpp"
#include "Shared/Crypto/Sha256.hpp"

namespace kelmora::IncomingPartialFiles {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDigestDigits = 16;

const Logger& partialFilesLog() {
  static const Logger logger("app.kelmora", "receiver.transfer");
  return logger;
}

// The comparison is strict: a file modified at or after the process start is kept, which protects
// partial files this process is still writing.
bool modifiedBeforeThisProcess(const struct stat& info) {
  const auto modified =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  return modified < FileSystem::processStartTime().time_since_epoch();
}

// A folder's identity: its device and inode, and its birth time where the file system keeps one, so a
// folder made after another was removed is not taken for it when it gets the same inode.
struct FolderKey {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t bornSeconds = 0;
  std::uint32_t bornNanoseconds = 0;
  friend auto operator<=>(const FolderKey&, const FolderKey&) = default;
};

std::optional<FolderKey> keyOf(int folderFd) {
  struct statx info {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return std::nullopt;
  FolderKey key;
  // Major and minor share one number without overlapping: device 8:1 becomes 0x800000001.
  key.device = (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
  key.inode = info.stx_ino;
  // Without a birth time both fields stay 0, and the folder is told apart by device and inode
  // alone.
  if ((info.stx_mask & STATX_BTIME) != 0) {
    key.bornSeconds = info.stx_btime.tv_sec;
    key.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  return key;
}

// The folders already looked at, each with the once-flag of its look.
struct Done {
  std::mutex mutex;
  // The flags are shared pointers so that a caller can keep using one after releasing the mutex.
  std::map<FolderKey, std::shared_ptr<std::once_flag>> folders;
};

Done& done() {
  static Done* folders = new Done;  // never destroyed: connection queues may still ask at exit
  return *folders;
}

}  // namespace

// The same final name gives the same partial name each time, and its length is fixed however long
// the final name is: 8 digest bytes become 16 hex digits after the prefix.
std::string partialName(std::string_view finalName) {
  const Sha256Digest digest = Sha256::digest(finalName);
  return std::string(prefix) + hexEncode(std::span(digest).first(kDigestDigits / 2));
}

// Deletion relies on this match, so it is exact: prefix, then 16 digits, with upper-case A to F
// rejected.
bool isPartialName(std::string_view name) noexcept {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kDigestDigits) return false;
  const std::string_view digits = name.substr(prefix.size());
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// closedir closes the descriptor it was given, so the listing runs on a duplicate and folderFd
// stays open. A duplicate shares its read position with the original, hence the rewind before
// reading.
void forEachEntryName(int folderFd, const std::function<void(const char* name)>& visit) {
  const int listing = ::dup(folderFd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) visit(entry->d_name);
  ::closedir(dir);
}

std::size_t removeLeftBehind(int folderFd, const fs::path& folder) {
  // Names are collected first and unlinked after the listing, so the folder doesn't change while
  // it is being read.
  std::vector<std::string> stale;
  const uid_t owner = ::geteuid();
  forEachEntryName(folderFd, [&](const char* name) {
    if (!isPartialName(name)) return;
    struct stat info {};
    // Symbolic links are examined themselves, not their targets, and then fail the regular-file
    // test.
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISREG(info.st_mode) && info.st_uid == owner && modifiedBeforeThisProcess(info))
      stale.emplace_back(name);
  });
  std::size_t removed = 0;
  for (const std::string& name : stale) {
    if (FileSystemFaults::check(FileOperation::unlink, folder / name) != 0) continue;
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
  }
  if (removed > 0) {
    partialFilesLog().notice("RECV removed partial files left by an earlier run",
                             {logPublic("count", removed), logPrivate("folder", folder.string())});
  }
  return removed;
}

void removeLeftBehindOnce(int folderFd, const fs::path& folder) {
  // A folder that can't be identified is left untouched, since its cleanup couldn't be limited to
  // one run.
  const auto key = keyOf(folderFd);
  if (!key) return;
  std::shared_ptr<std::once_flag> once;
  {
    Done& folders = done();
    std::lock_guard lock(folders.mutex);
    auto& slot = folders.folders[*key];
    if (!slot) slot = std::make_shared<std::once_flag>();
    once = slot;
  }
  // Outside the table's lock: a large folder on a slow share holds up only the writers of that folder.
  std::call_once(*once, [&] { removeLeftBehind(folderFd, folder); });
}

void removeLeftBehindIn(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  removeLeftBehindOnce(fd, folder);
  std::vector<std::string> children;
  if (const int listing = ::dup(fd); listing >= 0) {
    if (DIR* dir = ::fdopendir(listing)) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
        children.emplace_back(name);
      }
      ::closedir(dir);
    } else {
      ::close(listing);
    }
  }
  for (const std::string& name : children) {
    // Opening relative to fd without following links keeps the cleanup from being led elsewhere by
    // a symbolic link; an entry of unknown type that is no directory fails here and is skipped.
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    removeLeftBehindOnce(child, folder / name);
    ::close(child);
  }
  ::close(fd);
}

}  // namespace kelmora::IncomingPartialFiles
