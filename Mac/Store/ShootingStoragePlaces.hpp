#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Mac/Store/ShootingAccessEntry.hpp"
#include "Mac/Store/ShootingPlacesView.hpp"
#include "Mac/Store/ShootingRecordsView.hpp"
#include "Mac/Store/ShootingStorageStatus.hpp"
#include "Mac/Store/ShootingStoreLock.hpp"
#include "Platform/Bookmarks/FolderBookmark.hpp"
#include "Shared/Foundation/ThreadSafety.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Session/ShootingStorageRecord.hpp"

namespace kelmora {

class ShootingLibraryListing;
class ShootingRecordWriter;
enum class StoreError;

// Where the store's shootings keep their files, reached through LiveShootingStore::places(): each
// shooting's place as the interface shows it, its container, originals and thumbnail folders, the
// re-link of an external folder that moved, the load of a library shooting the store does not hold yet,
// and the access entries (access.json) that remember external folders between runs. The place itself is
// decided by ShootingStorageLocator, since the writer needs it too. Members take
// the store's lock themselves unless they end in `Unlocked`. Thread-safe; lives as long as its store.
class ShootingStoragePlaces {
 public:
  // `accessCacheDirectory`: the folder of access.json, whose parent holds the disposable thumbnail
  // caches; none for the application support folder. `writer` hears of a loaded record's migration
  // that could not be written.
  ShootingStoragePlaces(ShootingRecordsView records, ShootingPlacesView view,
                        const ShootingLibraryListing& listing, ShootingRecordWriter& writer,
                        std::optional<std::filesystem::path> accessCacheDirectory)
      : records_(records),
        view_(std::move(view)),
        listing_(listing),
        writer_(writer),
        accessCacheDirectory_(std::move(accessCacheDirectory)) {}
  ShootingStoragePlaces(const ShootingStoragePlaces&) = delete;
  ShootingStoragePlaces& operator=(const ShootingStoragePlaces&) = delete;

  // The place's summary for the interface. An unknown shooting reads as an available library place.
  ShootingStorageStatus storageStatus(const UUID& sessionID) const;
  // The container of an available place (a library container whether or not it exists), else none.
  std::optional<std::filesystem::path> shootingContainerURL(const UUID& sessionID) const;
  // The container folder of a library shooting, or none when the store does not know it.
  std::optional<std::filesystem::path> containerFolder(const UUID& sessionID) const;
  using LocateExternalError = std::variant<StoreError, BookmarkError>;
  // Points an external shooting at `folder`, which must hold its shooting.json (schema at most current);
  // storageUnavailable otherwise, or the bookmark error, and then nothing changes. Reads the folder
  // without the lock.
  std::expected<void, LocateExternalError> locateExternal(const UUID& sessionID,
                                                          const std::filesystem::path& folder,
                                                          bool securityScoped);
  // True when the folder that holds `url` exists: a missing file in a reachable folder, as opposed to a
  // folder on a volume that is away.
  static bool containerIsReachable(const std::filesystem::path& url);

  // Where the original with this committed name belongs (existence not tested); under
  // "/.kelmora-unavailable/<UUID>/" while the folder cannot be reached. None for an unknown shooting and
  // for a name that is not one safe path component (a name from a file must not reach outside Originals).
  std::optional<std::filesystem::path> expectedOriginalURL(const UUID& sessionID,
                                                           std::string_view committedName) const;
  // expectedOriginalURL when a file exists there.
  std::optional<std::filesystem::path> originalURL(const UUID& sessionID,
                                                   std::string_view committedName) const;

  // container/Thumbnails of an available place, else the shooting's disposable cache folder.
  std::filesystem::path overviewThumbnailDirectory(const UUID& sessionID) const;
  // "<parent of the access cache folder>/Shooting Overview Cache/<UUID>"; nothing is created. Reads only
  // state fixed at construction, so it may be called with or without the lock.
  std::filesystem::path disposableThumbnailCacheUnlocked(const UUID& sessionID) const;
  // For each photo, its thumbnail file in the disposable cache and, when the place has a container, in
  // its Thumbnails. Expects the store's lock held.
  std::vector<std::filesystem::path> overviewThumbnailURLsUnlocked(
      const LiveShootingSession& session, const std::vector<std::string>& photoIDs) const
      REQUIRES(shootingStoreLock);

  // A backed library shooting, loaded into the store (with its load migrations, written under the lock)
  // when the store does not hold it yet; a migration that could not be written leaves it unsaved. None
  // when the library does not back it or its schema is newer.
  std::optional<LiveShootingSession> materializeActiveLibrarySession(const UUID& sessionID);

  std::optional<ShootingAccessEntry> accessEntry(const UUID& sessionID) const;
  // Writes a pending access.json now (at exit, and in tests).
  void flushAccessCache();

  // Takes the container's shooting.json as the shooting's record with the given storage kind (written at
  // the next persist) and a fresh access entry; ignores a container that does not hold this shooting or
  // holds it in a newer schema. Takes the lock itself.
  void adoptContainer(const UUID& sessionID, const std::filesystem::path& container, ShootingStorageKind kind,
                      const std::optional<std::vector<std::uint8_t>>& bookmark, bool securityScoped);

 private:
  ShootingRecordsView records_;
  ShootingPlacesView view_;
  const ShootingLibraryListing& listing_;
  ShootingRecordWriter& writer_;
  const std::optional<std::filesystem::path> accessCacheDirectory_;
};

}  // namespace kelmora
