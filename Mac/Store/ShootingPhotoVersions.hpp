#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Store/ShootingRecordsView.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"
#include "Shared/Versions/ShootingPhotoVersionError.hpp"
#include "Shared/Versions/ShootingVersionDisplaySource.hpp"

namespace kelmora {

class ShootingRecordWriter;
class ShootingStoragePlaces;

// The store's photo versions and the trash of photos, reached through LiveShootingStore::versions().
// Each member takes the store's lock once; a change is stored and written before the lock is released,
// and a failed write leaves it in memory with the shooting marked unsaved (see unsavedSessions).
// Thread-safe; lives as long as its store.
class ShootingPhotoVersions {
 public:
  ShootingPhotoVersions(ShootingRecordsView records, ShootingRecordWriter& writer,
                        const ShootingStoragePlaces& places)
      : records_(records), writer_(writer), places_(places) {}
  ShootingPhotoVersions(const ShootingPhotoVersions&) = delete;
  ShootingPhotoVersions& operator=(const ShootingPhotoVersions&) = delete;

  struct PhotoVersionMutationResult {
    std::string photoID;
    std::optional<UUID> preferredVersionID;  // after the change
    std::int64_t versionCount = 0;           // versions the photo has left
    bool operator==(const PhotoVersionMutationResult&) const = default;
  };
  struct LivePhotoTrashReport {
    std::vector<std::string> trashedPhotoIDs;  // gone to the trash (or already gone) and forgotten
    std::vector<std::string> failedPhotoIDs;   // still in the shooting
    // Of those, Live Photos whose video went to the Trash and could not be put back (logged).
    std::vector<std::string> videoLeftInTrashPhotoIDs;
    bool operator==(const LivePhotoTrashReport&) const = default;
  };
  struct PhotoFile {
    std::string photoID;
    std::filesystem::path url;  // the photo's original, as originalURL gives it
  };
  // Moves one file to a trash and returns where it went, so a half-done Live Photo can be put back.
  using TrashAction =
      std::function<std::expected<std::filesystem::path, FileSystemError>(const std::filesystem::path&)>;
  // The user's freedesktop Trash.
  static TrashAction userTrash();

  // The photo's versions in stored order; empty when there are none. Nothing is migrated.
  std::vector<ShootingPhotoVersion> photoVersions(const UUID& sessionID, const std::string& photoID) const;
  // Moves a derived version's package into the container's trash and records it. photoNotFound for an
  // unknown shooting, trashFailed when the container cannot be reached or the move fails (the version
  // then stays in place, in memory and on disk, and the file is not rewritten), and the engine's
  // refusals (versionNotFound, originalProtected, externalEditInProgress) with nothing changed.
  std::expected<PhotoVersionMutationResult, ShootingPhotoVersionError> trashPhotoVersion(
      const UUID& sessionID, const std::string& photoID, const UUID& versionID);
  // The file below the container for a safe relative path that passes no symbolic link; it need not
  // exist. None for an unknown shooting, an unreachable container or any other path.
  std::optional<std::filesystem::path> absoluteURLForPhotoVersion(const UUID& sessionID,
                                                                  std::string_view relativePath) const;
  // What to show for the version, from what exists inside the container; unavailable/missingPrimary
  // without a shooting or container.
  ShootingVersionDisplaySource displaySourceForPhotoVersion(const UUID& sessionID,
                                                            const ShootingPhotoVersion& version) const;
  // Hands the originals to `trash` outside the lock (a Live Photo's video first; when the still then
  // fails the video is put back) and forgets the photos whose files are gone. Repeated and unknown
  // photo IDs are skipped and reported in neither list.
  LivePhotoTrashReport trashPhotos(const UUID& sessionID, const std::vector<PhotoFile>& files,
                                   const TrashAction& trash = userTrash());
  // Removes the photos (those still present, in stored order, which is returned) with every entry of
  // theirs in the per-photo maps and the version trash, repairs the culling state, and then (the lock
  // released) deletes their overview thumbnails in the container and in the disposable cache. Nothing
  // is written or deleted when none of the IDs is present.
  std::vector<std::string> forgetTrashedPhotos(const UUID& sessionID,
                                               const std::vector<std::string>& photoIDs);

 private:
  ShootingRecordsView records_;
  ShootingRecordWriter& writer_;
  const ShootingStoragePlaces& places_;
};

}  // namespace kelmora
