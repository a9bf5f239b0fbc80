#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelmora {

// Sizes of the two disposable image caches under the user's cache folder.
namespace ShootingDiskCacheTunables {
inline constexpr std::uint64_t kThumbnailCacheBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kPreviewCacheBytes = std::uint64_t{4} << 30;
// Below this much free space on the cache's volume nothing is written: the library's own files and
// the user's other programs need the room more than a cache does.
inline constexpr std::uint64_t kMinimumFreeBytes = std::uint64_t{1} << 30;
// A cache past its budget is pruned down to this share of it, so that pruning is not run again on the
// very next write.
inline constexpr double kPruneTargetShare = 0.9;
}  // namespace ShootingDiskCacheTunables

// The byte budget of one disposable cache folder tree. Entries are the files the cache names:
// "<photo key>_<rest of the identity>.jpg" and ".meta". Their byte total is scanned once per process
// (and again only when the cache root moves, as it does between test sandboxes) and kept up to date by
// the cache's writes and removals; past the budget the least recently used entries (modification time,
// refreshed on every hit; a ".meta" goes with its ".jpg") are deleted down to 90 % of it. Nothing else
// in the tree is ever deleted, and no symbolic link is followed. Thread-safe: one lock guards the total
// and is held across a prune.
class ShootingDiskCacheFolder {
 public:
  // Free bytes on the volume holding the path; none when unknown.
  using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

  // `root` is asked on every call, because the user's cache folder is read from the environment.
  ShootingDiskCacheFolder(std::function<std::filesystem::path()> root, std::uint64_t byteBudget,
                          FreeSpaceQuery freeSpace = availableBytes);

  std::filesystem::path root() const { return root_(); }

  // False while the cache's volume has less than kMinimumFreeBytes free (unknown free space allows).
  bool mayWrite() const;
  // Accounts a file the cache just wrote (replacing `previousBytes`) and prunes when past the budget.
  void noteWritten(const std::filesystem::path& file, std::uint64_t previousBytes = 0);
  // Marks an entry as just used (its modification time and that of its ".meta" become now). False when
  // the file is not a regular file there.
  bool noteHit(const std::filesystem::path& file);
  // Deletes a folder of the cache with everything below it, accounting what goes.
  void removeTree(const std::filesystem::path& folder);
  // Deletes the entries directly in `folder` whose names begin with `prefix`.
  void removeMatching(const std::filesystem::path& folder, std::string_view prefix);

  // The accounted total of the cache's entries (scanning first when it was never scanned).
  std::uint64_t totalBytes();
  std::uint64_t byteBudget() const { return budget_; }

  // True for a name this cache gives its entries: a lower-case hexadecimal photo key, "_", then one
  // safe component ending in ".jpg" or ".meta".
  static bool isEntryName(std::string_view name);
  // The photo's key followed by "_": the prefix every entry name of the photo begins with.
  static std::string photoPrefix(std::string_view photoID);
  // statvfs of the path or its nearest existing ancestor.
  static std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path);

 private:
  void ensureScannedLocked(const std::filesystem::path& root);
  void pruneLocked(const std::filesystem::path& root);
  std::uint64_t subtractLocked(std::uint64_t bytes);

  std::function<std::filesystem::path()> root_;
  const std::uint64_t budget_;
  FreeSpaceQuery freeSpace_;
  std::mutex mutex_;
  std::optional<std::filesystem::path> scannedRoot_;  // guarded by mutex_
  std::uint64_t total_ = 0;                           // guarded by mutex_
};

}  // namespace kelmora
