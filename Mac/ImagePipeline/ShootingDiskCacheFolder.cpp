/*
 * Keeps the files of a disk cache within a byte budget. Files sharing a folder and a stem form one
 * entry, whose newest modification time stands for its last use; `noteHit` renews it by touching
 * the files. A running total, guarded by the mutex, is built by a scan when the root is new and
 * then adjusted as files are written or removed. When `noteWritten` finds it over budget, a rescan
 * deletes entries, oldest first, until a share of the budget is reached. `noteWritten` must follow
 * the write, since it reads the new size from disk.
 */
#include "Mac/ImagePipeline/ShootingDiskCacheFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "Platform/FileSystem/FileSystem.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

std::optional<struct stat> lstatRegular(const fs::path& path) {
  // `lstat` judges a symbolic link as itself, so a link counts as absent, like a folder or a
  // failed call.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "x.jpg" and "x.meta" are one entry: the name without its extension.
std::string entryStem(std::string_view name) {
  // Only the last extension goes: "a.b.jpg" gives "a.b". Without a dot, `rfind` returns npos and
  // the whole name is kept.
  const auto dot = name.rfind('.');
  return std::string(name.substr(0, dot));
}

struct Entry {
  // Starts at the epoch and is raised by the scan to the newest time among the files, so touching
  // one of them keeps the whole entry young.
  std::timespec used{};
  std::uint64_t bytes = 0;
  std::vector<fs::path> files;  // ".meta" first, so a reader never finds a meta without its preview
};

bool earlier(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Every entry of the tree under `root`, keyed by folder and stem. Links are neither followed nor taken.
std::map<fs::path, Entry> scanEntries(const fs::path& root) {
  std::map<fs::path, Entry> entries;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  // An error ends the walk and leaves the entries gathered so far; a missing root gives an empty
  // map.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ShootingDiskCacheFolder::isEntryName(name)) continue;
    const auto info = lstatRegular(it->path());
    if (!info) continue;
    Entry& entry = entries[it->path().parent_path() / entryStem(name)];
    entry.bytes += static_cast<std::uint64_t>(info->st_size);
    if (earlier(entry.used, info->st_mtim)) entry.used = info->st_mtim;
    if (endsWith(name, ".meta")) {
      entry.files.insert(entry.files.begin(), it->path());
    } else {
      entry.files.push_back(it->path());
    }
  }
  return entries;
}

std::uint64_t fileBytes(const fs::path& path) {
  const auto info = lstatRegular(path);
  return info ? static_cast<std::uint64_t>(info->st_size) : 0;
}

}  // namespace

ShootingDiskCacheFolder::ShootingDiskCacheFolder(std::function<fs::path()> root, std::uint64_t byteBudget,
                                                 FreeSpaceQuery freeSpace)
    : root_(std::move(root)), budget_(byteBudget), freeSpace_(std::move(freeSpace)) {}

bool ShootingDiskCacheFolder::isEntryName(std::string_view name) {
  if (!FileSystem::isSafeComponent(name)) return false;
  if (!endsWith(name, ".jpg") && !endsWith(name, ".meta")) return false;
  // One to eight lower-case hexadecimal digits must precede the first underscore, the form
  // `photoPrefix` makes: "1f_a.jpg" fits, "_a.jpg" and "1F_a.jpg" do not.
  const auto underscore = name.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore > 8) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(underscore),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ShootingDiskCacheFolder::photoPrefix(std::string_view photoID) {
  // 32-bit FNV-1a of the UTF-8 bytes, lower-case hexadecimal without leading zeros.
  std::uint32_t hash = 0x811C9DC5u;
  for (const char c : photoID) {
    // A plain `char` may be signed; without the cast a byte such as 0xC3 would be sign-extended
    // and alter the upper bits of the hash.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  // Eight digits, the underscore and the terminating zero need at most ten bytes.
  char text[16];
  std::snprintf(text, sizeof text, "%x_", hash);
  return text;
}

std::optional<std::uint64_t> ShootingDiskCacheFolder::availableBytes(const fs::path& path) {
  fs::path probe = path;
  // The folder may not exist yet, so the nearest ancestor that `statvfs` accepts answers: for
  // "/a/b/c" with only "/a" present, that is "/a". The root is its own parent, which ends the
  // climb.
  while (!probe.empty()) {
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) == 0) {
      return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    }
    if (probe == probe.parent_path()) break;
    probe = probe.parent_path();
  }
  return std::nullopt;
}

bool ShootingDiskCacheFolder::mayWrite() const {
  const auto free = freeSpace_(root_());
  // When the free space cannot be learned, writing is allowed.
  return !free || *free >= ShootingDiskCacheTunables::kMinimumFreeBytes;
}

void ShootingDiskCacheFolder::ensureScannedLocked(const fs::path& root) {
  if (scannedRoot_ == root) return;
  total_ = 0;
  for (const auto& [stem, entry] : scanEntries(root)) total_ += entry.bytes;
  scannedRoot_ = root;
}

std::uint64_t ShootingDiskCacheFolder::subtractLocked(std::uint64_t bytes) {
  // Clamped because unsigned subtraction would wrap: taking 300 from a total of 200 gives 0.
  total_ = bytes > total_ ? 0 : total_ - bytes;
  return total_;
}

void ShootingDiskCacheFolder::pruneLocked(const fs::path& root) {
  // Counting afresh also corrects a running total that has drifted from the disk. `byAge` points
  // into this map, so the map must not change before the loop below ends.
  auto entries = scanEntries(root);
  std::vector<const Entry*> byAge;
  total_ = 0;
  for (const auto& [stem, entry] : entries) {
    total_ += entry.bytes;
    byAge.push_back(&entry);
  }
  std::sort(byAge.begin(), byAge.end(),
            [](const Entry* a, const Entry* b) { return earlier(a->used, b->used); });
  const auto target =
      static_cast<std::uint64_t>(static_cast<double>(budget_) * ShootingDiskCacheTunables::kPruneTargetShare);
  for (const Entry* entry : byAge) {
    // Checked between entries, not between files, so an entry is not deliberately left half
    // deleted.
    if (total_ <= target) break;
    for (const fs::path& file : entry->files) {
      // The size has to be read before the file goes; a file that cannot be removed stays in the
      // total.
      const std::uint64_t bytes = fileBytes(file);
      if (FileSystem::remove(file)) subtractLocked(bytes);
    }
  }
}

void ShootingDiskCacheFolder::noteWritten(const fs::path& file, std::uint64_t previousBytes) {
  // The root callback runs before the mutex is taken, so it is not called under the lock.
  const fs::path root = root_();
  std::lock_guard lock(mutex_);
  const bool fresh = scannedRoot_ != root;
  ensureScannedLocked(root);
  // A fresh scan has already counted the new file.
  if (!fresh) {
    // With a total of 1000, replacing a 200-byte file by one of 300 bytes gives 1100.
    subtractLocked(previousBytes);
    total_ += fileBytes(file);
  }
  if (total_ > budget_) pruneLocked(root);
}

bool ShootingDiskCacheFolder::noteHit(const fs::path& file) {
  if (!lstatRegular(file)) return false;
  // Only the cache's recency: a time not set lets the entry be pruned sooner, and it is made again when
  // needed.
  (void)::utimensat(AT_FDCWD, file.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  if (file.extension() == ".jpg") {
    fs::path meta = file;
    meta.replace_extension(".meta");
    // As above: only the recency of the entry's metadata.
    if (lstatRegular(meta)) (void)::utimensat(AT_FDCWD, meta.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  }
  return true;
}

void ShootingDiskCacheFolder::removeTree(const fs::path& folder) {
  const fs::path root = root_();
  std::lock_guard lock(mutex_);
  // If the total belongs to another root or was not built yet, there is nothing to subtract from.
  if (scannedRoot_ == root) {
    for (const auto& [stem, entry] : scanEntries(folder)) subtractLocked(entry.bytes);
  }
  // Disposable cache files: what stays is found and counted again by the next scan of the cache.
  (void)FileSystem::removeTree(folder);
}

void ShootingDiskCacheFolder::removeMatching(const fs::path& folder, std::string_view prefix) {
  const fs::path root = root_();
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // Names are collected first, so the folder is not altered while it is being iterated. Subfolders
  // are not searched.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) doomed.push_back(it->path());
  }
  for (const fs::path& file : doomed) {
    // A matching file whose name is not an entry name is deleted too, but scans skip it, so its
    // size is not subtracted.
    const bool counted = isEntryName(file.filename().string());
    const std::uint64_t bytes = fileBytes(file);
    if (FileSystem::remove(file) && counted && scannedRoot_ == root) subtractLocked(bytes);
  }
}

std::uint64_t ShootingDiskCacheFolder::totalBytes() {
  const fs::path root = root_();
  std::lock_guard lock(mutex_);
  // The first call for a root walks the whole tree while holding the mutex; later ones return the
  // kept number.
  ensureScannedLocked(root);
  return total_;
}

}  // namespace kelmora
