/*
 * Moves photos to the Trash or permanently deletes the selected one, then clears what the
 * workspace still holds about them. Photos recorded in the reviewed or active shooting are trashed
 * through the store's versions; other targets are moved as plain files if they lie inside a
 * removal root. Both routes and the permanent delete clean up through removeUserDeleted, once per
 * removed photo. They finish with one applyRemovalSelection call, which needs the visible ids
 * captured before the first removal.
 */
#include "Mac/Workspace/ShootingWorkspaceRemoval.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "Mac/ImagePipeline/ShootingPreviewDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailDiskCache.hpp"
#include "Mac/ImagePipeline/ShootingThumbnailStore.hpp"
#include "Mac/Library/LibraryManifestStorage.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/ShootingPhotoVersions.hpp"
#include "Mac/Store/ShootingStoragePlaces.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/FileSystem/PathContainment.hpp"
#include "Shared/Identity/AppBrand.hpp"

namespace kelmora {

namespace fs = std::filesystem;

namespace {

// Whether anything (a file, a folder, a dangling link) is at `path`, without following a last link.
bool entryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::shared_ptr<ShootingWorkspaceRemoval> ShootingWorkspaceRemoval::make(std::shared_ptr<Host> host) {
  return std::shared_ptr<ShootingWorkspaceRemoval>(new ShootingWorkspaceRemoval(std::move(host)));
}

ShootingWorkspaceRemoval::ShootingWorkspaceRemoval(std::shared_ptr<Host> host)
    : host_(std::move(host)),
      work_(
          DispatchQueue::serial(std::string(AppBrand::reverseDomainIdentifier) + ".mac.workspace-removal")) {}

ShootingWorkspaceRemoval::~ShootingWorkspaceRemoval() = default;

// Gathers the roots afresh on each call, because the reviewed and active shootings can change
// between removals. With no root at all the answer is false, so no file is touched.
bool ShootingWorkspaceRemoval::insideRemovalRoots(const fs::path& path) const {
  // The containers of the reviewed and of the live shooting always count; the host adds the folders
  // that only it knows (a session's destination, an opened folder).
  std::vector<fs::path> roots = host_->removalRoots();
  if (auto reviewing = host_->reviewingLiveSessionID())
    if (auto container = store().places().containerFolder(*reviewing)) roots.push_back(*container);
  if (auto active = store().currentActive())
    if (auto container = store().places().containerFolder(active->sessionID)) roots.push_back(*container);
  for (const auto& root : roots)
    if (PathContainment::isInside(root, path)) return true;
  return false;
}

// Tries the reviewed shooting before the active one and returns the first that holds at least one
// of the ids. It does not check that the shooting holds them all; livePhotoIDs does that
// narrowing.
std::optional<UUID> ShootingWorkspaceRemoval::liveSessionID(const std::set<std::string>& ids) const {
  std::vector<UUID> candidates;
  if (auto reviewing = host_->reviewingLiveSessionID()) candidates.push_back(*reviewing);
  if (auto active = store().currentActive()) candidates.push_back(active->sessionID);
  for (const auto& candidate : candidates) {
    auto session = store().session(candidate);
    if (!session) continue;
    for (const auto& photo : session->photos)
      if (ids.contains(photo.photoID)) return candidate;
  }
  return std::nullopt;
}

// Narrows the ids to those recorded in the one shooting liveSessionID picks. Empty when neither
// shooting knows any of them.
std::set<std::string> ShootingWorkspaceRemoval::livePhotoIDs(const std::set<std::string>& ids) const {
  std::set<std::string> live;
  auto sessionID = liveSessionID(ids);
  if (!sessionID) return live;
  auto session = store().session(*sessionID);
  if (!session) return live;
  for (const auto& photo : session->photos)
    if (ids.contains(photo.photoID)) live.insert(photo.photoID);
  return live;
}

ShootingWorkspaceRemoval::TrashOutcome ShootingWorkspaceRemoval::trashPhotos(
    const std::set<std::string>& ids) {
  const auto targets = host_->selectionTargets(ids);
  // Must be read before the removals below, which take photos out of the filmstrip.
  const auto visibleBefore = host_->visiblePhotoIDs();
  std::set<std::string> targetIDs;
  for (const auto& target : targets) targetIDs.insert(target.first);

  std::set<std::string> removed;
  std::int64_t failed = 0;
  const auto live = livePhotoIDs(targetIDs);
  if (!live.empty()) {
    // The ids in live all come from one shooting, so this second lookup finds that same shooting
    // again.
    if (auto sessionID = liveSessionID(live)) {
      std::vector<ShootingPhotoVersions::PhotoFile> files;
      for (const auto& [id, path] : targets)
        if (live.contains(id)) files.push_back({id, path});
      const auto report = store().versions().trashPhotos(*sessionID, files);
      const std::set<std::string> trashed(report.trashedPhotoIDs.begin(), report.trashedPhotoIDs.end());
      for (const auto& [id, path] : targets) {
        // Photos the store did not report as trashed keep their caches and their place in the
        // filmstrip; they add to the failed count through the report.
        if (!live.contains(id) || !trashed.contains(id)) continue;
        removeUserDeleted(id, path);
        removed.insert(id);
      }
      failed += static_cast<std::int64_t>(report.failedPhotoIDs.size());
      // Sent once for the whole batch, and not at all when no record changed.
      if (!report.trashedPhotoIDs.empty()) host_->onLivePhotoRecordsChanged();
    }
  }
  for (const auto& [id, path] : targets) {
    // Live photos were dealt with above, including the ones that failed. Trying them again here
    // would bypass the store and count a failure twice.
    if (live.contains(id)) continue;
    // Only files where the workspace's photos live go to the Trash, whatever path the item carries.
    if (photoFileExists(id, path) && insideRemovalRoots(path) && FileSystem::moveToTrash(path)) {
      removeUserDeleted(id, path);
      removed.insert(id);
    } else {
      ++failed;
    }
  }
  // Runs even when nothing was removed. For two live photos, one trashed and one reported failed,
  // plus a plain file that is missing, the outcome is 1 removed and 2 failed.
  host_->applyRemovalSelection(visibleBefore, removed);
  return {static_cast<std::int64_t>(removed.size()), failed};
}

// Having no selection, or one that is no longer in the filmstrip, counts as success with nothing
// done. An error is returned before any record or cache is touched, so a photo whose file could
// not be deleted stays in the workspace.
std::expected<void, FileSystemError> ShootingWorkspaceRemoval::permanentlyDeleteSelectedPhoto() {
  const auto selected = host_->selectedPhotoID();
  if (!selected) return {};
  std::optional<ShootingFilmstripItem> item;
  for (auto& candidate : host_->filmstripItems())
    if (candidate.id == *selected) {
      // Kept as a local item because its id and path are still needed after removeUserDeleted
      // takes the photo out of the filmstrip.
      item = std::move(candidate);
      break;
    }
  if (!item) return {};
  const auto visibleBefore = host_->visiblePhotoIDs();
  // A file that is already gone leaves nothing to delete: the photo is forgotten all the same, or it
  // could never leave the workspace (trashing it counts as failed too).
  if (entryExists(item->path)) {
    if (!insideRemovalRoots(item->path)) return std::unexpected(FileSystemError::permission);
    // The file may vanish between the check above and this call; notFound is therefore treated
    // like a file that was already gone.
    if (auto removedFile = FileSystem::remove(item->path);
        !removedFile && removedFile.error() != FileSystemError::notFound)
      return std::unexpected(removedFile.error());
  }
  if (auto sessionID = liveSessionID({*selected})) {
    // Its write marks the shooting unsaved when it fails, which the unsaved list shows.
    (void)store().versions().forgetTrashedPhotos(*sessionID, {*selected});
    host_->onLivePhotoRecordsChanged();
  }
  removeUserDeleted(item->id, item->path);
  host_->applyRemovalSelection(visibleBefore, {item->id});
  return {};
}

// Forgets one photo whose original has been trashed, deleted or found missing. It clears the
// review marks, caches and thumbnails, then the filmstrip entry, and last the latest-received
// photo.
void ShootingWorkspaceRemoval::removeUserDeleted(const std::string& id, const std::string& path) {
  auto aliases = host_->reviewAliases(id, path);
  // A photo can be known under several review ids, and all of them are marked deleted. Without
  // aliases its own id is marked, so the mark is never empty.
  if (aliases.empty()) aliases.push_back(id);
  host_->markUserDeleted(std::set<std::string>(aliases.begin(), aliases.end()));
  host_->dropPreviewCache(id);
  // A thumbnail that stays belongs to a deleted photo and is never shown again.
  if (auto thumbnail = ShootingThumbnailStore::persistentFile(path, id)) (void)FileSystem::remove(*thumbnail);
  host_->removeDevelopedThumbnails(id);
  host_->forgetFileStamp(path);

  // The disk caches are keyed by shooting, so the completed session stands in when none is under
  // review. With neither, both disk caches are left as they are.
  std::optional<UUID> shootingID = host_->reviewingLiveSessionID();
  if (!shootingID) shootingID = host_->completedSessionID();
  if (shootingID) {
    ShootingPreviewDiskCache::removePhoto(*shootingID, id);
    // The thumbnail cache also needs the library's id. If the manifest cannot be read, that cache
    // is skipped and the rest of the cleanup goes on.
    if (auto manifest = LibraryManifestStorage::read(store().root()))
      ShootingThumbnailDiskCache::removePhoto(manifest->libraryID, *shootingID, id);
  }
  if (host_->inspectionIdentity() == id) host_->clearInspectionPreview("photoDeleted");
  previewTickets_.erase(id);
  // Has to come before the latest-received step, which takes the last remaining item. If C is
  // deleted from A B C and was the latest, B takes its place; deleting the sole photo clears both
  // values.
  host_->removeFromFilmstrip({id}, {path});
  if (host_->latestReceivedPhotoID() == id) {
    const auto items = host_->filmstripItems();
    if (items.empty())
      host_->setLatestReceived(std::nullopt, std::nullopt);
    else
      host_->setLatestReceived(items.back().id, items.back().path);
  }
}

}  // namespace kelmora
