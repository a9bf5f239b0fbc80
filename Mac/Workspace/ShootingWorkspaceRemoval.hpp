#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mac/Receiver/ShootingSessionDeletionResult.hpp"
#include "Mac/Workspace/ShootingFileDeletionPlan.hpp"
#include "Mac/Workspace/ShootingWorkspaceRemovalHost.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/FileSystem/FileSystemError.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Shared/Versions/ShootingPhotoVersion.hpp"

namespace kelmora {

// The workspace model's versions, hand-off to Lightroom, opening in other applications and removal of
// photos and of finished sessions' files. One per model, owned by it through a shared pointer (its
// background work holds it weakly and does nothing once it is gone).
//
// Threads: everything runs and publishes on the main queue, except the three steps of a session file
// deletion (makeFileDeletionPlan, acquireDestinationReleases, executeFileDeletionPlan), which any
// thread may call; they hop to the main queue for what the model owns. Slow work (the preferred
// version's thumbnail, the Lightroom hand-off) runs on the component's serial queue and comes back to
// the main queue, where it is dropped when a newer request for the same photo, or the photo's removal,
// came first. No store lock is held across file work here: the store's members take it themselves.
//
// Removal never reaches outside where the workspace's photos live: a file is trashed or deleted only
// when it lies, by real path and whole components, inside the reviewed or the live shooting's container
// or one of the host's removalRoots (photos), or inside the destination folder held for its session or
// the folder its bookmark reaches (session files).
class ShootingWorkspaceRemoval : public ObservableObject,
                                 public std::enable_shared_from_this<ShootingWorkspaceRemoval> {
 public:
  using Host = ShootingWorkspaceRemovalHost;
  using MessageCompletion = std::function<void(std::optional<std::string> message)>;
  using DeletionProgress = std::function<void(std::int64_t done, std::int64_t total)>;
  struct TrashOutcome {
    std::int64_t trashed = 0;
    std::int64_t failed = 0;
    friend bool operator==(const TrashOutcome&, const TrashOutcome&) = default;
  };

  // `host` must not be null.
  static std::shared_ptr<ShootingWorkspaceRemoval> make(std::shared_ptr<Host> host);
  ~ShootingWorkspaceRemoval() override;

  // --- published state (main queue) ---
  Published<std::optional<UUID>> temporaryViewVersionID{*this};
  Published<std::optional<std::string>> temporaryViewPhotoID{*this};
  Published<std::int64_t> photoVersionDisplayRevision{*this};
  Published<std::optional<std::string>> lastExternalEditMessage{*this};
  Published<std::vector<ShootingPhotoVersion>> lightroomVersionPickCandidates{*this};

  // --- versions ---
  // The stored preference of the reviewed shooting only; none outside one.
  std::optional<UUID> preferredVersionID(const std::string& photoID) const;
  // Shows at least 1: the original counts as a version.
  void updateFilmstripVersionCount(const std::string& photoID, std::int64_t count);
  // Decodes the preferred version's image at the filmstrip's thumbnail size off the main queue and
  // shows it as the photo's thumbnail, unless the photo left the filmstrip or a newer request for it
  // came first. Nothing for an original, an unknown shooting or an unreadable image.
  void applyPreferredVersionFilmstripPreview(const std::string& photoID, const UUID& sessionID);
  // Moves a version of the selected photo into the shooting's trash; refusals land in
  // lastExternalEditMessage.
  void trashPhotoVersion(const UUID& versionID);
  void refreshVersionUI(const UUID& sessionID, const std::string& photoID);
  void watchExternalVersionPackage(const ShootingPhotoVersion& version);
  // Hands the selected photo to Lightroom. Returns at once: the hand-off runs off the main queue on a
  // copy of the shooting, and its version is then registered on the shooting as the store holds it
  // (under the store's lock), so changes made meanwhile stay. The outcome lands in
  // lastExternalEditMessage or lightroomVersionPickCandidates; the version's files are watched.
  void editSelectedInLightroom(bool forceCreate, const std::optional<UUID>& continueVersionID);
  // Whether the photo can be handed to Lightroom: a RAW file of the stored shooting under review.
  bool canEditInLightroom(const std::string& photoID, const std::string& path) const;
  // The hand-offs started and not yet answered (tests wait for zero).
  int pendingLightroomHandoffs() const { return pendingHandoffs_; }
  // Preferred-version thumbnails being decoded (tests wait for zero).
  int pendingVersionPreviews() const { return static_cast<int>(previewTickets_.size()); }

  // --- opening in other applications ---
  // Empty `ids` means the selected photo. The completion runs later on the main queue.
  void openPhotos(const std::set<std::string>& ids, const std::optional<std::filesystem::path>& application,
                  MessageCompletion completion);
  // Nothing, and no completion, when the user cancels the chooser.
  void chooseOtherApplication(const std::set<std::string>& ids, MessageCompletion completion);
  // The release of whatever folder access the file needs for an open (a no-op action when none).
  std::function<void()> beginSecurityScopeForOpen(const std::string& id, const std::filesystem::path& url);
  // Cached: a path found present stays present; a path found missing stays missing until the host's
  // missingOriginals forgets it.
  bool photoFileExists(const std::string& id, const std::string& path);
  void revealPhotos(const std::set<std::string>& ids);
  // Opening another shooting forgets what was found present (missingOriginals is the host's to reset).
  void resetFileExistsCache() { fileExistsCache_.clear(); }

  // --- deleting finished sessions' files ---
  ShootingSessionDeletionResult deleteSessionFiles(const ShootingSessionRecord& record);
  // The three steps of a deletion run on any thread. The plan and the execution never wait for the main
  // queue: they read only the host's any-thread members. Taking and giving back folder access hop to the
  // main thread and wait for it, so a main thread must not wait for a run that is taking or giving
  // back its folders.
  ShootingFileDeletionPlan makeFileDeletionPlan(const std::set<UUID>& sessionIDs);
  std::set<UUID> deletableSessionIDs(const std::set<UUID>& sessionIDs) const;
  // Run every returned action when done (each gives its folder back once, on the main thread); until
  // then executeFileDeletionPlan may trash inside those folders.
  std::vector<std::function<void()>> acquireDestinationReleases(const std::set<UUID>& sessionIDs);
  void releaseDestinationAccess(const std::vector<std::function<void()>>& releases);
  // Returns when the files are done. Progress reaches `progress` on the main queue, starting with 0
  // done; the shown session's workspace is updated there too (at once when called on the main queue).
  // A file is trashed only inside a folder held for one of its sessions or the folder its bookmark
  // reaches (held until all files are done), by real path and whole components; a session leaves the
  // index only when none of its files failed.
  ShootingSessionDeletionResult executeFileDeletionPlan(const ShootingFileDeletionPlan& plan,
                                                        DeletionProgress progress);
  // Any thread. An empty identity counts as referenced.
  bool identityReferencedOutside(const std::set<UUID>& removedSessionIDs, const std::string& identity) const;
  void dropAbsentFilmstripFiles();

  // --- trashing and deleting photos ---
  TrashOutcome trashPhotos(const std::set<std::string>& ids);
  // Deletes the selected photo's file without the Trash; on failure nothing else changes. A photo
  // whose file is already gone is forgotten as if deleted, so it can always leave the workspace.
  std::expected<void, FileSystemError> permanentlyDeleteSelectedPhoto();
  std::set<std::string> livePhotoIDs(const std::set<std::string>& ids) const;
  std::optional<UUID> liveSessionID(const std::set<std::string>& ids) const;
  void removeUserDeleted(const std::string& id, const std::string& path);

 private:
  explicit ShootingWorkspaceRemoval(std::shared_ptr<Host> host);

  LiveShootingStore& store() const { return host_->store(); }
  bool insideRemovalRoots(const std::filesystem::path& path) const;
  // The destination folders held for these sessions now (under heldLock_).
  std::vector<std::filesystem::path> heldRootsFor(const std::set<UUID>& sessionIDs) const;
  std::vector<std::function<void()>> destinationReleases(const std::set<UUID>& sessionIDs);
  void finishLightroom(const UUID& sessionID, const std::string& photoID,
                       const std::expected<ShootingLightroomResult, ShootingLightroomError>& outcome);
  void reportLightroomFailure(const std::string& photoID, const ShootingLightroomError& error);

  const std::shared_ptr<Host> host_;
  DispatchQueue work_;                                   // preferred-version thumbnails and hand-offs
  std::map<std::string, bool> fileExistsCache_;          // only true is stored
  std::map<std::string, std::uint64_t> previewTickets_;  // photo ID -> newest thumbnail request
  std::uint64_t nextTicket_ = 0;
  int pendingHandoffs_ = 0;

  mutable std::mutex heldLock_;  // guards the two below
  struct Hold {
    std::set<UUID> sessionIDs;
    std::filesystem::path root;
  };
  std::map<std::uint64_t, Hold> heldRoots_;  // destination folders held now, by hold
  std::uint64_t nextHold_ = 0;
};

}  // namespace kelmora
