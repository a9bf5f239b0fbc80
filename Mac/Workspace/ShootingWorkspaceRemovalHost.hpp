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

// What ShootingWorkspaceRemoval needs of the workspace model and its stores: each member is one fact
// or one action of the model, named after the model's field or member it stands for. Called on the
// main queue unless its comment says "any thread". Members left empty read as "nothing" (no value, no
// effect) unless their comment gives a default.
struct ShootingWorkspaceRemovalHost {
  using PhotoTarget = std::pair<std::string, std::string>;  // filmstrip ID, file path

  // --- the model's state ---
  std::function<LiveShootingStore&()> store;  // LiveShootingStore.shared; any thread; required
  std::function<std::optional<UUID>()> reviewingLiveSessionID;
  std::function<std::optional<UUID>()> completedSessionID;  // the save-to-folder `session` shown
  std::function<std::optional<std::string>()> selectedPhotoID;
  std::function<std::vector<ShootingFilmstripItem>()> filmstripItems;
  // Changes the first filmstrip item with the ID in place; false when there is none.
  std::function<bool(const std::string& id, const std::function<void(ShootingFilmstripItem&)>& change)>
      updateFilmstripItem;
  // Removes the items with these IDs from `filmstripItems` and these paths from `filmstrip`, keeping
  // the order of the rest.
  std::function<void(const std::set<std::string>& ids, const std::set<std::string>& paths)>
      removeFromFilmstrip;
  std::function<std::vector<std::string>()> visiblePhotoIDs;
  std::function<std::vector<PhotoTarget>(const std::set<std::string>& ids)> selectionTargets;
  std::function<void(const std::vector<std::string>& visibleBefore, const std::set<std::string>& removed)>
      applyRemovalSelection;
  std::function<std::optional<std::string>()> latestReceivedPhotoID;
  // Sets latestReceivedPhotoID and latestPreviewURL together.
  std::function<void(const std::optional<std::string>& id, const std::optional<std::string>& path)>
      setLatestReceived;
  std::function<std::optional<std::string>()> inspectionIdentity;
  std::function<void(const std::string& reason)> clearInspectionPreview;
  std::function<void(const std::string& id, const std::string& path)> beginViewerSelection;
  std::function<void()> onLivePhotoRecordsChanged;
  std::function<void()> dismissCompletedReview;
  std::function<bool(const ShootingSessionRecord& record)> canDeleteSession;  // any thread
  // The folders, besides the containers of the reviewed and the live shooting, whose files the
  // workspace may move to the Trash or delete outright: the destination root of the save-to-folder
  // session shown, the folder opened. A file outside all of them is refused.
  std::function<std::vector<std::filesystem::path>()> removalRoots;

  // --- caches of the model's other parts ---
  std::function<std::vector<std::string>(const std::string& id, const std::string& path)> reviewAliases;
  std::function<void(const std::string& id)> dropPreviewCache;  // previewCache
  std::function<void(const std::string& id)>
      removeDevelopedThumbnails;                                 // ShootingDevelopedThumbnailCache.remove
  std::function<void(const std::string& path)> forgetFileStamp;  // stampMemory, under its lock
  std::function<void(const std::string& id, const ShootingDisplayImage& image)>
      storeFilmstripBitmap;  // bitmapCache
  // Drops the photo's bitmapCache entry and requests its original's thumbnail again (requestThumbnail).
  std::function<void(const std::string& id, const std::string& path)> reloadFilmstripThumbnail;
  std::function<MissingOriginalGate&()> missingOriginals;  // required for photoFileExists
  // Asks the photo's entry of movedFolderAccess for its writable URL; false when it has none.
  std::function<bool(const std::string& id)> movedFolderAccess;
  std::function<void(const std::string& id, const std::string& path)>
      watchExternalEdit;  // externalEdits.watch

  // --- stores of other components (ShootingPhotoFlags, the transfer ledger, the session index) ---
  std::function<bool(const std::string& identity)> isUserDeleted;                                // any thread
  std::function<void(const std::set<std::string>& identities)> markUserDeleted;                  // any thread
  std::function<std::optional<ShootingReviewRecord>(const std::string& identity)> reviewRecord;  // any thread
  std::function<std::vector<ShootingTransferRecord>()>
      ledgerRecords;  // every row, under the ledger's lock; any thread
  std::function<std::vector<ShootingSessionRecord>()> sessionRecords;  // the index's records; any thread
  std::function<void(const std::set<UUID>& sessionIDs)> removeSessionsFromIndex;  // any thread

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
