#include "Mac/Folders/SecurityScopedFolderAccess.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "Mac/Folders/FolderPathText.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Paths/Paths.hpp"
#include "Platform/Volumes/MountTable.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnavailable = "mac.folder.unavailable";
constexpr std::string_view kNeedsReselection = "mac.folder.needs_reselection";

using FolderPathText::isInside;
using FolderPathText::standardized;

std::string userName() {
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
  return Paths::home().filename().string();
}

// The folder of the volume a removable or network path lies on ("/media/anna/Card" for
// "/media/anna/Card/DCIM"); none for paths elsewhere.
std::optional<fs::path> removableVolumeFolder(const std::string& path) {
  const std::string user = userName();
  for (const std::string& prefix :
       {"/media/" + user + "/", "/run/media/" + user + "/", std::string("/mnt/")}) {
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    const auto end = path.find('/', prefix.size());
    return fs::path(path.substr(0, end));
  }
  return std::nullopt;
}

// The nearest part of `path` that exists, with its device.
std::optional<std::uint64_t> deviceOfNearestExisting(fs::path path) {
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_dev);
    if (!path.has_relative_path()) return std::nullopt;
    path = path.parent_path();
  }
}

}  // namespace

SecurityScopedFolderAccess::SecurityScopedFolderAccess(std::string path, std::optional<Bookmark> bookmarkData)
    : displayPath_(std::move(path)), bookmarkData_(std::move(bookmarkData)) {
  restore();
}

SecurityScopedFolderAccess::~SecurityScopedFolderAccess() {
  stop();
}

void SecurityScopedFolderAccess::set(Availability availability, std::string key) {
  availability_ = availability;
  statusText_ = availability == Availability::available ? std::string() : std::move(key);
}

void SecurityScopedFolderAccess::stop() {
  accessing_ = false;
}

void SecurityScopedFolderAccess::startAccess(fs::path url) {
  stop();
  scopedURL_ = std::move(url);
  accessing_ = true;
}

void SecurityScopedFolderAccess::setBookmarkData(std::optional<Bookmark> data) {
  if (data == bookmarkData_) return;
  bookmarkData_ = std::move(data);
  if (onBookmarkDataChanged) onBookmarkDataChanged(bookmarkData_);
}

bool SecurityScopedFolderAccess::isCoveredByStaticEntitlement(const fs::path& folder) {
  const std::string path = standardized(folder);
  for (const fs::path& base : {Paths::picturesDirectory(), Paths::downloadsDirectory()}) {
    if (!base.empty() && isInside(path, standardized(base))) return true;
  }
  return false;
}

bool SecurityScopedFolderAccess::volumeLooksMissing(const fs::path& folder) {
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::none &&
      status.type() != fs::file_type::directory) {
    return true;
  }
  const auto volume = removableVolumeFolder(standardized(folder));
  if (!volume) return false;
  return !MountTable::read().hasMountAtOrBelow(*volume);
}

bool SecurityScopedFolderAccess::verifyWritable(const fs::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

SecurityScopedFolderAccess::Availability SecurityScopedFolderAccess::classifyResolveError(
    BookmarkError error) {
  return FolderBookmark::isTemporary(error) ? Availability::temporarilyUnavailable
                                            : Availability::needsReselection;
}

bool SecurityScopedFolderAccess::volumeMissingNow() const {
  if (!scopedURL_) return true;
  const auto volume = bookmarkData_ ? FolderBookmark::volume(*bookmarkData_) : std::nullopt;
  if (!volume) return volumeLooksMissing(*scopedURL_);
  std::error_code ec;
  const auto status = fs::status(*scopedURL_, ec);
  if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::none &&
      status.type() != fs::file_type::directory) {
    return true;
  }
  // The folder, or what is left of its path, must be on the bookmarked volume: an unplugged disk
  // leaves its mount point on the root disk, and files written there would vanish under the next mount.
  const MountTable table = MountTable::read();
  const auto mount = table.mountFor(*scopedURL_);
  const auto device = deviceOfNearestExisting(*scopedURL_);
  if (!mount || !device || *device != mount->device) return true;
  return table.identify(*mount).id != volume->id;
}

bool SecurityScopedFolderAccess::verifyCurrentAccess() {
  if (!scopedURL_ || volumeMissingNow()) return false;
  // A writable folder needs no making; this runs for every paired phone after every file's header.
  if (verifyWritable(*scopedURL_)) return true;
  if (bookmarkData_ || isCoveredByStaticEntitlement(*scopedURL_))
    // verifyWritable below answers for a folder that could not be made.
    (void)FileSystem::createDirectories(*scopedURL_);
  return verifyWritable(*scopedURL_);
}

void SecurityScopedFolderAccess::resolveBookmark() {
  const auto resolved = FolderBookmark::resolve(*bookmarkData_);
  if (!resolved) {
    stop();
    scopedURL_ = fs::path(displayPath_);
    const Availability availability = classifyResolveError(resolved.error());
    set(availability,
        std::string(availability == Availability::needsReselection ? kNeedsReselection : kUnavailable));
    return;
  }
  startAccess(resolved->path);
  displayPath_ = standardized(resolved->path);
  std::error_code ec;
  // Re-recorded only once it is a folder again: a file in its place is no folder to keep.
  if (resolved->stale && fs::is_directory(resolved->path, ec)) {
    if (auto renewed = FolderBookmark::create(resolved->path)) setBookmarkData(std::move(*renewed));
  }
  if (verifyCurrentAccess()) {
    set(Availability::available, "");
  } else {
    set(Availability::temporarilyUnavailable, std::string(kUnavailable));
  }
}

void SecurityScopedFolderAccess::restore() {
  if (bookmarkData_) {
    resolveBookmark();
    return;
  }
  stop();
  scopedURL_ = fs::path(displayPath_);
  if (displayPath_.empty()) {
    set(Availability::temporarilyUnavailable, std::string(kUnavailable));
    return;
  }
  // There is no sandbox to refuse a folder kept by its path: it is used when it is there, writable and
  // on a volume that is mounted. Only Pictures and Downloads are made when missing.
  if (verifyCurrentAccess()) {
    set(Availability::available, "");
    return;
  }
  std::error_code ec;
  const auto type = fs::status(*scopedURL_, ec).type();
  const bool missing = type == fs::file_type::not_found || type == fs::file_type::none ||
                       (type == fs::file_type::directory && volumeMissingNow());
  if (missing) {
    set(Availability::temporarilyUnavailable, std::string(kUnavailable));
  } else {
    set(Availability::needsReselection, std::string(kNeedsReselection));
  }
}

SecurityScopedFolderAccess::Availability SecurityScopedFolderAccess::refresh() {
  if (scopedURL_ && availability_ == Availability::available && verifyCurrentAccess()) {
    return availability_;
  }
  restore();
  return availability_;
}

bool SecurityScopedFolderAccess::adoptUserSelected(const fs::path& folder) {
  displayPath_ = standardized(folder);
  startAccess(fs::path(displayPath_));
  auto bookmark = FolderBookmark::create(displayPath_);
  if (!bookmark) {
    setBookmarkData(std::nullopt);
    if (!isCoveredByStaticEntitlement(displayPath_) && !verifyCurrentAccess()) {
      set(Availability::needsReselection, std::string(kNeedsReselection));
      return false;
    }
  } else {
    setBookmarkData(std::move(*bookmark));
  }
  // A chosen file or unwritable folder cannot receive anything: the user chooses again.
  std::error_code ec;
  if (fs::exists(displayPath_, ec) && !verifyWritable(displayPath_)) {
    set(Availability::needsReselection, std::string(kNeedsReselection));
    return false;
  }
  if (verifyCurrentAccess()) {
    set(Availability::available, "");
  } else {
    set(Availability::temporarilyUnavailable, std::string(kUnavailable));
  }
  return true;
}

std::optional<fs::path> SecurityScopedFolderAccess::urlForWriting() {
  if (availability_ != Availability::available || !scopedURL_) return std::nullopt;
  if (refresh() != Availability::available) return std::nullopt;
  return scopedURL_;
}

}  // namespace kelmora
