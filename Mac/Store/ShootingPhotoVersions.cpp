// Versions of photos and the trash of photos and versions. A version's package goes into the container's
// own trash and is recorded there; a photo's originals go to the user's trash outside the store's lock.
#include "Mac/Store/ShootingPhotoVersions.hpp"

#include <algorithm>
#include <set>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingRecordWriter.hpp"
#include "Mac/Store/ShootingSelectionRepair.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Log/Logger.hpp"
#include "Shared/Foundation/MutexLock.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionOperations.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

bool fileIsThere(const fs::path& url) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(url, ec));
}

// Putting a file back removes its Trash info entry too, so the Trash does not list a file it no longer
// holds. False when the file stays in the Trash.
bool putBack(const fs::path& inTrash, const fs::path& original) {
  return FileSystem::restoreFromTrash(inTrash, original).has_value();
}

const Logger& versionsLog() {
  static const Logger* logger = new Logger("app.kelmora", "files");
  return *logger;
}

}  // namespace

ShootingPhotoVersions::TrashAction ShootingPhotoVersions::userTrash() {
  return [](const fs::path& url) { return FileSystem::moveToTrash(url); };
}

std::vector<ShootingPhotoVersion> ShootingPhotoVersions::photoVersions(const UUID& sessionID,
                                                                       const std::string& photoID) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return {};
  return ShootingPhotoVersionEngine::versions(photoID, *held);
}

std::expected<ShootingPhotoVersions::PhotoVersionMutationResult, ShootingPhotoVersionError>
ShootingPhotoVersions::trashPhotoVersion(const UUID& sessionID, const std::string& photoID,
                                         const UUID& versionID) {
  MutexLock lock(records_.mutex());
  LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return std::unexpected(ShootingPhotoVersionError::photoNotFound);
  if (records_.removingUnlocked(sessionID)) return std::unexpected(ShootingPhotoVersionError::trashFailed);
  auto container = records_.containerUnlocked(*held);
  if (!container) return std::unexpected(ShootingPhotoVersionError::trashFailed);

  LiveShootingSession copy = *held;
  (void)ShootingPhotoVersionEngine::migrateIfNeeded(copy);
  auto deleted = ShootingPhotoVersionEngine::deleteVersion(versionID, photoID, copy, false);
  if (!deleted) return std::unexpected(deleted.error());

  if (!ShootingPhotoVersionOperations::movePackageToTrash(*container, deleted->version)) {
    (void)ShootingPhotoVersionEngine::registerVersion(deleted->version, copy, deleted->wasPreferred);
    if (!deleted->wasPreferred && deleted->preferredBefore) {
      (void)ShootingPhotoVersionEngine::setPreferredVersion(*deleted->preferredBefore, photoID, copy);
    }
    // The version is back in its list; the record in memory may differ from the file only by the
    // migration's repairs, which the next write carries.
    *held = std::move(copy);
    return std::unexpected(ShootingPhotoVersionError::trashFailed);
  }

  ShootingTrashedPhotoVersion entry;
  entry.version = deleted->version;
  entry.trashedAt = Date::now().wholeSeconds();
  entry.wasPreferred = deleted->wasPreferred;
  entry.preferredBeforeTrash = deleted->preferredBefore;
  ShootingPhotoVersionEngine::recordTrashedVersion(entry, copy);

  PhotoVersionMutationResult result;
  result.photoID = photoID;
  result.preferredVersionID = ShootingPhotoVersionEngine::preferredVersionID(photoID, copy);
  result.versionCount = static_cast<std::int64_t>(ShootingPhotoVersionEngine::versions(photoID, copy).size());
  *held = copy;
  writer_.persistOrKeepUnsavedUnlocked(std::move(copy));
  return result;
}

std::optional<fs::path> ShootingPhotoVersions::absoluteURLForPhotoVersion(
    const UUID& sessionID, std::string_view relativePath) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  if (held == nullptr) return std::nullopt;
  auto container = records_.containerUnlocked(*held);
  if (!container) return std::nullopt;
  return ShootingPhotoVersionOperations::resolveInside(*container, relativePath);
}

ShootingVersionDisplaySource ShootingPhotoVersions::displaySourceForPhotoVersion(
    const UUID& sessionID, const ShootingPhotoVersion& version) const {
  MutexLock lock(records_.mutex());
  const LiveShootingSession* held = records_.sessionUnlocked(sessionID);
  std::optional<fs::path> container;
  if (held != nullptr) container = records_.containerUnlocked(*held);
  if (!container) {
    return ShootingVersionDisplaySource::unavailable(ShootingVersionUnavailableReason::missingPrimary);
  }
  const bool primary = ShootingPhotoVersionOperations::existsInside(*container, version.relativeFilePath);
  const bool preview = version.previewRelativePath &&
                       ShootingPhotoVersionOperations::existsInside(*container, *version.previewRelativePath);
  return ShootingPhotoVersionEngine::displaySource(version, primary, preview);
}

ShootingPhotoVersions::LivePhotoTrashReport ShootingPhotoVersions::trashPhotos(
    const UUID& sessionID, const std::vector<PhotoFile>& files, const TrashAction& trash) {
  std::vector<LiveShootingPhoto> photos;
  {
    MutexLock lock(records_.mutex());
    if (const LiveShootingSession* held = records_.sessionUnlocked(sessionID)) photos = held->photos;
  }
  LivePhotoTrashReport report;
  std::set<std::string> seen;
  for (const auto& file : files) {
    if (!seen.insert(file.photoID).second) continue;
    auto photo =
        std::find_if(photos.begin(), photos.end(), [&](const auto& p) { return p.photoID == file.photoID; });
    if (photo == photos.end()) continue;

    // The video of a Live Photo goes first; should the still then stay, the video comes back, so a
    // photo is never left without its motion.
    std::optional<std::pair<fs::path, fs::path>> trashedVideo;
    if (photo->mediaType == ShootingMediaType::livePhoto && photo->pairedCommittedName) {
      if (auto video = places_.originalURL(sessionID, *photo->pairedCommittedName);
          video && fileIsThere(*video)) {
        auto moved = trash(*video);
        if (!moved) {
          report.failedPhotoIDs.push_back(file.photoID);
          continue;
        }
        trashedVideo.emplace(*moved, *video);
      }
    }
    // The still stays: its video comes back, or the report and the log say where it is.
    const auto keepStill = [&] {
      if (trashedVideo && !putBack(trashedVideo->first, trashedVideo->second)) {
        versionsLog().error(
            "TRASH live photo video left in the trash",
            {logPublic("photo", file.photoID), logPrivate("file", trashedVideo->first.string())});
        report.videoLeftInTrashPhotoIDs.push_back(file.photoID);
      }
      report.failedPhotoIDs.push_back(file.photoID);
    };
    if (fileIsThere(file.url)) {
      if (trash(file.url)) {
        report.trashedPhotoIDs.push_back(file.photoID);
      } else {
        keepStill();
      }
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(file.url.parent_path(), ec)) {
      report.trashedPhotoIDs.push_back(file.photoID);
    } else {
      keepStill();
    }
  }
  // The IDs it returns are the report's already; its write marks the shooting unsaved when it fails.
  if (!report.trashedPhotoIDs.empty()) (void)forgetTrashedPhotos(sessionID, report.trashedPhotoIDs);
  return report;
}

std::vector<std::string> ShootingPhotoVersions::forgetTrashedPhotos(
    const UUID& sessionID, const std::vector<std::string>& photoIDs) {
  std::vector<std::string> removed;
  std::vector<fs::path> thumbnails;
  {
    MutexLock lock(records_.mutex());
    LiveShootingSession* held = records_.sessionUnlocked(sessionID);
    if (held == nullptr) return {};
    const std::set<std::string> wanted(photoIDs.begin(), photoIDs.end());
    for (const auto& photo : held->photos) {
      if (wanted.contains(photo.photoID)) removed.push_back(photo.photoID);
    }
    if (removed.empty()) return removed;
    // Found from the place before the change. The same photo sent again under its ID must get a
    // thumbnail of its own, and the thumbnail writer never replaces one that is there.
    thumbnails = places_.overviewThumbnailURLsUnlocked(*held, removed);

    LiveShootingSession copy = *held;
    const std::set<std::string> gone(removed.begin(), removed.end());
    std::erase_if(copy.photos.vector(), [&](const auto& photo) { return gone.contains(photo.photoID); });
    // Every per-photo entry goes, not only the reviews, edits, crops and versions: photo IDs of live
    // photos are derived from the phone's asset, so the same photo sent again would otherwise come back
    // with the white balance, develop settings and attributes of the one deleted.
    for (const auto& id : removed) (void)copy.removePhotoEntries(id);
    if (copy.trashedPhotoVersions) {
      std::erase_if(*copy.trashedPhotoVersions,
                    [&](const auto& e) { return gone.contains(e.version.photoID); });
      if (copy.trashedPhotoVersions->empty()) copy.trashedPhotoVersions.reset();
    }
    ShootingSelectionRepair::stripDanglingSelection(copy);
    copy.updatedAt = Date::now().wholeSeconds();
    *held = copy;
    writer_.persistOrKeepUnsavedUnlocked(std::move(copy));
  }
  // Thumbnails can be rebuilt: a file that is already gone or cannot be removed is of no consequence.
  for (const fs::path& thumbnail : thumbnails) (void)FileSystem::remove(thumbnail);
  return removed;
}

}  // namespace kelmora
