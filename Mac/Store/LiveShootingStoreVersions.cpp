// The store's version, trash, render-query and preset members.
#include <algorithm>
#include <set>

#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Shared/Develop/ShootingWhiteBalanceResolution.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/Presets/ShootingPresetEngine.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionEngine.hpp"
#include "Shared/VersionEngine/ShootingPhotoVersionOperations.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

template <class T>
std::optional<T> entryOf(const PhotoKeyedMap<T>& map, std::string_view photoID) {
  if (!map) return std::nullopt;
  auto it = map->find(std::string(photoID));
  if (it == map->end()) return std::nullopt;
  return it->second;
}

bool holdsPhoto(const LiveShootingSession& session, std::string_view photoID) {
  return std::any_of(session.photos.begin(), session.photos.end(),
                     [&](const auto& photo) { return photo.photoID == photoID; });
}

bool fileIsThere(const fs::path& url) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(url, ec));
}

// A freedesktop Trash keeps "files/<name>" beside "info/<name>.trashinfo"; putting a file back removes
// its info entry too, so the Trash does not list a file it no longer holds.
void putBack(const fs::path& inTrash, const fs::path& original) {
  if (!FileSystem::moveNoReplace(inTrash, original)) return;
  if (inTrash.parent_path().filename() == "files") {
    (void)FileSystem::remove(inTrash.parent_path().parent_path() / "info" /
                             (inTrash.filename().string() + ".trashinfo"));
  }
}

}  // namespace

LiveShootingStore::TrashAction LiveShootingStore::userTrash() {
  return [](const fs::path& url) { return FileSystem::moveToTrash(url); };
}

std::vector<ShootingPhotoVersion> LiveShootingStore::photoVersions(const UUID& sessionID,
                                                                   const std::string& photoID) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return {};
  return ShootingPhotoVersionEngine::versions(photoID, it->second);
}

std::expected<LiveShootingStore::PhotoVersionMutationResult, ShootingPhotoVersionError>
LiveShootingStore::trashPhotoVersion(const UUID& sessionID, const std::string& photoID,
                                     const UUID& versionID) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::unexpected(ShootingPhotoVersionError::photoNotFound);
  if (removing_.contains(sessionID)) return std::unexpected(ShootingPhotoVersionError::trashFailed);
  auto container = containerUnlocked(it->second);
  if (!container) return std::unexpected(ShootingPhotoVersionError::trashFailed);

  LiveShootingSession copy = it->second;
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
    sessions_[sessionID] = std::move(copy);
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
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
  return result;
}

std::optional<fs::path> LiveShootingStore::absoluteURLForPhotoVersion(const UUID& sessionID,
                                                                      std::string_view relativePath) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return std::nullopt;
  auto container = containerUnlocked(it->second);
  if (!container) return std::nullopt;
  return ShootingPhotoVersionOperations::resolveInside(*container, relativePath);
}

ShootingVersionDisplaySource LiveShootingStore::displaySourceForPhotoVersion(
    const UUID& sessionID, const ShootingPhotoVersion& version) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  std::optional<fs::path> container;
  if (it != sessions_.end()) container = containerUnlocked(it->second);
  if (!container) {
    return ShootingVersionDisplaySource::unavailable(ShootingVersionUnavailableReason::missingPrimary);
  }
  const bool primary = ShootingPhotoVersionOperations::existsInside(*container, version.relativeFilePath);
  const bool preview = version.previewRelativePath &&
                       ShootingPhotoVersionOperations::existsInside(*container, *version.previewRelativePath);
  return ShootingPhotoVersionEngine::displaySource(version, primary, preview);
}

LiveShootingStore::LivePhotoTrashReport LiveShootingStore::trashPhotos(const UUID& sessionID,
                                                                       const std::vector<PhotoFile>& files,
                                                                       const TrashAction& trash) {
  std::vector<LiveShootingPhoto> photos;
  {
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(sessionID); it != sessions_.end()) photos = it->second.photos;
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
      if (auto video = originalURL(sessionID, *photo->pairedCommittedName); video && fileIsThere(*video)) {
        auto moved = trash(*video);
        if (!moved) {
          report.failedPhotoIDs.push_back(file.photoID);
          continue;
        }
        trashedVideo.emplace(*moved, *video);
      }
    }
    if (fileIsThere(file.url)) {
      if (trash(file.url)) {
        report.trashedPhotoIDs.push_back(file.photoID);
      } else {
        if (trashedVideo) putBack(trashedVideo->first, trashedVideo->second);
        report.failedPhotoIDs.push_back(file.photoID);
      }
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(file.url.parent_path(), ec)) {
      report.trashedPhotoIDs.push_back(file.photoID);
    } else {
      if (trashedVideo) putBack(trashedVideo->first, trashedVideo->second);
      report.failedPhotoIDs.push_back(file.photoID);
    }
  }
  if (!report.trashedPhotoIDs.empty()) (void)forgetTrashedPhotos(sessionID, report.trashedPhotoIDs);
  return report;
}

std::vector<std::string> LiveShootingStore::forgetTrashedPhotos(const UUID& sessionID,
                                                                const std::vector<std::string>& photoIDs) {
  std::vector<std::string> removed;
  std::vector<fs::path> thumbnails;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionID);
    if (it == sessions_.end()) return {};
    const std::set<std::string> wanted(photoIDs.begin(), photoIDs.end());
    for (const auto& photo : it->second.photos) {
      if (wanted.contains(photo.photoID)) removed.push_back(photo.photoID);
    }
    if (removed.empty()) return removed;
    // Found from the place before the change. The same photo sent again under its ID must get a
    // thumbnail of its own, and the thumbnail writer never replaces one that is there.
    thumbnails = overviewThumbnailURLsUnlocked(it->second, removed);

    LiveShootingSession copy = it->second;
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
    stripDanglingSelection(copy);
    copy.updatedAt = Date::now().wholeSeconds();
    sessions_[sessionID] = copy;
    (void)persistUnlocked(std::move(copy));
  }
  // Thumbnails can be rebuilt: a file that is already gone or cannot be removed is of no consequence.
  for (const fs::path& thumbnail : thumbnails) (void)FileSystem::remove(thumbnail);
  return removed;
}

namespace {

// A copy of the shooting that holds the photo: the given one, or the first loaded one.
template <class Sessions>
std::optional<LiveShootingSession> holderOf(const Sessions& sessions, std::string_view photoID,
                                            const std::optional<UUID>& sessionID) {
  if (sessionID) {
    auto it = sessions.find(*sessionID);
    if (it == sessions.end() || !holdsPhoto(it->second, photoID)) return std::nullopt;
    return it->second;
  }
  for (const auto& [id, session] : sessions) {
    if (holdsPhoto(session, photoID)) return session;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ShootingRenderedWhiteBalance> LiveShootingStore::renderedCorrection(
    std::string_view photoID, std::string_view filename, const std::optional<UUID>& sessionID) const {
  const std::string ext = ShootingMediaRules::lowercasedExtension(filename);
  if (ShootingMediaRules::isRawExtension(ext)) return std::nullopt;
  // heif joins heic: the white-balance surface offers the rendered shift for it, so it must apply too.
  if (ext != "heic" && ext != "heif" && ext != "jpg" && ext != "jpeg") return std::nullopt;
  std::optional<LiveShootingSession> holder;
  {
    std::lock_guard lock(mutex_);
    holder = holderOf(sessions_, photoID, sessionID);
  }
  if (!holder) return std::nullopt;
  return ShootingRenderedWhiteBalanceResolution::correction(
      holder->renderedWhiteBalance, entryOf(holder->renderedWhiteBalanceOverrides, photoID));
}

std::optional<ShootingRawRenderRequest> LiveShootingStore::rawRenderRequest(
    std::string_view photoID, std::string_view filename, int maxPixel, bool draft, bool nativeResolution,
    const std::optional<UUID>& sessionID) const {
  std::optional<LiveShootingSession> holder;
  {
    std::lock_guard lock(mutex_);
    holder = holderOf(sessions_, photoID, sessionID);
  }
  std::optional<ShootingWhiteBalance> shooting;
  std::optional<ShootingWhiteBalance> override;
  std::optional<ShootingDevelopSettings> develop;
  if (holder) {
    shooting = holder->whiteBalance;
    override = entryOf(holder->whiteBalanceOverrides, photoID);
    develop = entryOf(holder->developSettings, photoID);
  }
  const ShootingWhiteBalance effective = ShootingWhiteBalanceResolution::effective(shooting, override);
  return ShootingRawRenderRequest::make(filename, effective, maxPixel, draft, nativeResolution, develop);
}

bool LiveShootingStore::applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end() || removing_.contains(sessionID)) return false;
  LiveShootingSession copy = it->second;
  ShootingPresetEngine::apply(preset, copy, Date::now().wholeSeconds());
  // The file keeps whole seconds; so does the record in memory, or it would differ from its own file.
  if (copy.attributes) {
    for (auto& attribute : *copy.attributes) {
      attribute.createdAt = attribute.createdAt.wholeSeconds();
      for (auto& value : attribute.values) value.createdAt = value.createdAt.wholeSeconds();
    }
  }
  sessions_[sessionID] = copy;
  (void)persistUnlocked(std::move(copy));
  return true;
}

}  // namespace kelmora
