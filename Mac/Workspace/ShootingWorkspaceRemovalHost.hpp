#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Mac/Filmstrip/ShootingFilmstripItem.hpp"
#include "Mac/Receiver/ShootingSessionRecord.hpp"
#include "Mac/Workspace/ShootingLightroomHandoff.hpp"
#include "Shared/Foundation/UUID.hpp"
#include "Shared/Media/ShootingMediaRules.hpp"
#include "Shared/SaveToFolder/ShootingTransferRecords.hpp"
#include "Shared/Versions/ShootingReviewRecord.hpp"

namespace kelmora {

class LiveShootingStore;

// A destination folder held open: its resolved root and the action that gives the access back.
struct ShootingHeldDestination {
  std::filesystem::path rootPath;
  std::function<void()> release;  // may be empty
  // The folder meant inside rootPath (a session's subfolder); empty: rootPath itself.
  std::filesystem::path folder;

  const std::filesystem::path& url() const { return folder.empty() ? rootPath : folder; }
};

// What ShootingWorkspaceRemoval asks of the workspace model, its other components and its stores: each
// virtual member is one fact or one action, named after the field or member it stands for; the
// assembly's RemovalHost implements them, tests implement them over plain containers. Called on the main
// queue unless its comment says "any thread".
//
// The destination folders and the other applications are callbacks whose target varies (the
// receiver's, the window's, a test's), so they stay slots: empty ones read as "nothing" unless their
// comment gives a default.
class ShootingWorkspaceRemovalHost {
 public:
  using PhotoTarget = std::pair<std::string, std::string>;  // filmstrip ID, file path

  virtual ~ShootingWorkspaceRemovalHost() = default;

  // --- the model's state ---
  virtual LiveShootingStore& store() = 0;  // LiveShootingStore.shared; any thread
  virtual std::optional<UUID> reviewingLiveSessionID() = 0;
  virtual std::optional<UUID> completedSessionID() = 0;  // the save-to-folder `session` shown
  virtual std::optional<std::string> selectedPhotoID() = 0;
  virtual std::vector<ShootingFilmstripItem> filmstripItems() = 0;
  // Changes the first filmstrip item with the ID in place; false when there is none.
  virtual bool updateFilmstripItem(const std::string& id,
                                   const std::function<void(ShootingFilmstripItem&)>& change) = 0;
  // Removes the items with these IDs from `filmstripItems` and these paths from `filmstrip`, keeping
  // the order of the rest.
  virtual void removeFromFilmstrip(const std::set<std::string>& ids, const std::set<std::string>& paths) = 0;
  virtual std::vector<std::string> visiblePhotoIDs() = 0;
  virtual std::vector<PhotoTarget> selectionTargets(const std::set<std::string>& ids) = 0;
  virtual void applyRemovalSelection(const std::vector<std::string>& visibleBefore,
                                     const std::set<std::string>& removed) = 0;
  virtual std::optional<std::string> latestReceivedPhotoID() = 0;
  // Sets latestReceivedPhotoID and latestPreviewURL together.
  virtual void setLatestReceived(const std::optional<std::string>& id,
                                 const std::optional<std::string>& path) = 0;
  virtual std::optional<std::string> inspectionIdentity() = 0;
  virtual void clearInspectionPreview(const std::string& reason) = 0;
  virtual void beginViewerSelection(const std::string& id, const std::string& path) = 0;
  virtual void onLivePhotoRecordsChanged() = 0;
  virtual void dismissCompletedReview() = 0;
  virtual bool canDeleteSession(const ShootingSessionRecord& record) = 0;  // any thread
  // The folders, besides the containers of the reviewed and the live shooting, whose files the
  // workspace may move to the Trash or delete outright: the destination root of the save-to-folder
  // session shown, the folder opened. A file outside all of them is refused.
  virtual std::vector<std::filesystem::path> removalRoots() = 0;

  // --- caches of the model's other parts ---
  virtual std::vector<std::string> reviewAliases(const std::string& id, const std::string& path) = 0;
  virtual void dropPreviewCache(const std::string& id) = 0;  // previewCache
  virtual void removeDevelopedThumbnails(
      const std::string& id) = 0;                             // ShootingDevelopedThumbnailCache.remove
  virtual void forgetFileStamp(const std::string& path) = 0;  // stampMemory, under its lock
  virtual void storeFilmstripBitmap(const std::string& id,
                                    const ShootingDisplayImage& image) = 0;  // bitmapCache
  // Drops the photo's bitmapCache entry and requests its original's thumbnail again (requestThumbnail).
  virtual void reloadFilmstripThumbnail(const std::string& id, const std::string& path) = 0;
  virtual MissingOriginalGate& missingOriginals() = 0;
  // Asks the photo's entry of movedFolderAccess for its writable URL; false when it has none.
  virtual bool movedFolderAccess(const std::string& id) = 0;
  virtual void watchExternalEdit(const std::string& id, const std::string& path) = 0;  // externalEdits.watch

  // --- stores of other components (ShootingPhotoFlags, the transfer ledger, the session index) ---
  virtual bool isUserDeleted(const std::string& identity) = 0;                                // any thread
  virtual void markUserDeleted(const std::set<std::string>& identities) = 0;                  // any thread
  virtual std::optional<ShootingReviewRecord> reviewRecord(const std::string& identity) = 0;  // any thread
  // Every row, under the ledger's lock; any thread.
  virtual std::vector<ShootingTransferRecord> ledgerRecords() = 0;
  virtual std::vector<ShootingSessionRecord> sessionRecords() = 0;  // the index's records; any thread
  virtual void removeSessionsFromIndex(const std::set<UUID>& sessionIDs) = 0;  // any thread

  // --- destination folders (the receiver service) ---
  // The camera transfer's prepared destination (prepareDestination).
  std::function<std::optional<ShootingHeldDestination>()> prepareDestination;
  // acquireDestination: (destination ID, source device ID); any thread.
  std::function<std::optional<ShootingHeldDestination>(const std::string&, const std::string&)>
      acquireDestination;

  // --- other applications; empty members get the defaults named ---
  // ShootingFileOpen.open: completion once, on the main queue, with an error text or none.
  std::function<void(const std::vector<std::filesystem::path>& files,
                     const std::optional<std::filesystem::path>& application,
                     std::function<void(std::optional<std::string> error)> completion)>
      openFiles;
  // ShootingFileOpen.chooseApplication: the view's chooser; none when cancelled. No default (nothing
  // is chosen).
  std::function<void(std::function<void(std::optional<std::filesystem::path>)>)> chooseApplication;
  // activateFileViewerSelectingURLs; default ShootingFileOpen::reveal.
  std::function<void(const std::vector<std::filesystem::path>& files)> revealFiles;
  // AdobeExternalEditHandoff.createLightroomVersion; default lightroomHandoffWithoutApplication.
  ShootingLightroomHandoff lightroomHandoff;
};

}  // namespace kelmora
