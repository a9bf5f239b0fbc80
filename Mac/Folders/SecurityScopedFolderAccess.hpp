#pragma once
// A user-chosen folder kept usable across restarts and across a disk that is unplugged and plugged in
// again. Linux has no sandbox scope: start and stop are only counted, so that every start is matched
// by one stop. The folder is found through its bookmark (Platform/Bookmarks), which knows the volume it
// lives on, or by its path when it has none. Availability says whether files may be written there now.
//
// No lock of its own: the owner serialises every call (the receiver's folders under their lock, each
// store under its own). Static tests touch only the file system and run on any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelmora {

enum class BookmarkError;

class SecurityScopedFolderAccess {
 public:
  enum class Availability { available, temporarilyUnavailable, needsReselection };
  using Bookmark = std::vector<std::uint8_t>;

  // Restores access at once; never fails (an unreachable folder leaves availability other than
  // available). A bookmark re-made while restoring here is found in bookmarkData, not reported.
  SecurityScopedFolderAccess(std::string path, std::optional<Bookmark> bookmarkData);
  ~SecurityScopedFolderAccess();
  SecurityScopedFolderAccess(const SecurityScopedFolderAccess&) = delete;
  SecurityScopedFolderAccess& operator=(const SecurityScopedFolderAccess&) = delete;

  const std::string& displayPath() const { return displayPath_; }
  const std::optional<Bookmark>& bookmarkData() const { return bookmarkData_; }
  Availability availability() const { return availability_; }
  // "" when available, else a catalog key: "mac.folder.unavailable" (missing now, perhaps on an
  // unplugged disk) or "mac.folder.needs_reselection" (not a folder, not writable, or a bookmark that
  // can never resolve again).
  const std::string& statusText() const { return statusText_; }
  bool isAccessing() const { return accessing_; }

  // Called after bookmarkData changed to another value (a stale bookmark re-made, an adoption), with
  // the new value; owners persist it. Never called for an equal value.
  std::function<void(const std::optional<Bookmark>&)> onBookmarkDataChanged;

  // Checks the folder again (resolving the bookmark anew unless it is still available) and returns the
  // new availability.
  Availability refresh();
  // Adopts a folder the user just chose and bookmarks it; true unless it needs choosing again.
  bool adoptUserSelected(const std::filesystem::path& folder);
  // The folder to write into, or nothing when it is not available now.
  std::optional<std::filesystem::path> urlForWriting();
  // Ends a running access; owners call it before they drop a folder. Idempotent.
  void stop();

  // Inside the user's Pictures or Downloads folder (exact text, whole components).
  static bool isCoveredByStaticEntitlement(const std::filesystem::path& folder);
  // A path-only test: an existing non-folder, or a path on a removable or network volume
  // (/media/<user>/X, /run/media/<user>/X, /mnt/X) with nothing mounted at X.
  static bool volumeLooksMissing(const std::filesystem::path& folder);
  // An existing folder that this process may create files in.
  static bool verifyWritable(const std::filesystem::path& folder);
  // How a failed resolution reads to the user: gone for good, or back later.
  static Availability classifyResolveError(BookmarkError error);

 private:
  void restore();
  void resolveBookmark();
  bool verifyCurrentAccess();
  // True when the folder's volume is not there now: for a bookmark with a volume, when that volume is
  // not mounted or the nearest existing part of the path is on another device (the bare mount point).
  bool volumeMissingNow() const;
  void setBookmarkData(std::optional<Bookmark> data);
  void startAccess(std::filesystem::path url);
  void set(Availability availability, std::string key);

  std::string displayPath_;
  std::optional<Bookmark> bookmarkData_;
  std::optional<std::filesystem::path> scopedURL_;
  Availability availability_ = Availability::temporarilyUnavailable;
  std::string statusText_;
  bool accessing_ = false;
};

}  // namespace kelmora
