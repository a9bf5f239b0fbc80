#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/ShootingTransferSheet.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"

namespace kelmora {

// What making the opened shooting live again needs first.
struct LiveShootingReactivateDecision {
  enum class Kind { endCurrentFirst, ready, notEnded };
  Kind kind = Kind::ready;
  std::optional<UUID> liveSessionID;  // endCurrentFirst: the shooting that is live now

  // An ended opened shooting is ready unless another shooting is live; an active one is notEnded.
  static LiveShootingReactivateDecision decide(const LiveShootingSession& opened,
                                               const std::optional<UUID>& liveSessionID);
  friend bool operator==(const LiveShootingReactivateDecision&,
                         const LiveShootingReactivateDecision&) = default;
};

// The notice key shown for a refusal or failure of a shooting action.
std::string_view manageNoticeKey(StoreError error);
// Any failure that is not a store refusal.
inline constexpr std::string_view kManageFailedKey = "shooting.manage.failed";
// The notice key shown for a refused library change.
std::string_view libraryNoticeKey(ShootingLibraryCatalogError error);

// The receiver's actions on the life of shootings, on libraries, and on copies between shootings and
// libraries. A model of the main queue: every member is called there, and every hook is called there
// unless its comment says otherwise. Disk work (duplicate, delete, library copy, keep, delete source)
// runs on `worker` holding this object weakly and reports back with one main-queue dispatch each; a
// copy's progress costs one dispatch per report. Refusals reach the user as one notice key through
// `Hooks::notice`; preconditions that fail silently return false or do nothing.
// Create with std::make_shared (the background work holds it weakly).
class ReceiverShootingActions : public ObservableObject,
                                public std::enable_shared_from_this<ReceiverShootingActions> {
 public:
  // What the receiver provides. Unset hooks do nothing (or, where named, fall back to the store).
  struct Hooks {
    std::function<void(std::string_view key)> notice;  // the localized text becomes the manage notice
    std::function<void()> publishStatus;               // republish the live status to views and phones
    std::function<std::optional<UUID>()> openedSessionID;
    std::function<void(const UUID&)> setOpenedSessionID;
    // The live shooting as the published status has it; unset: the store's active shooting.
    std::function<std::optional<UUID>()> liveSessionID;
    // End the live shooting and tell the phones; unset: the store ends its active shooting.
    std::function<void()> endLive;
    // Make an ended shooting live and tell the phones; unset: the store's reactivate.
    std::function<std::optional<LiveShootingSession>(const UUID&)> reactivate;
    // Open the shooting in the workspace; false when it cannot be shown. Unset: true.
    std::function<bool(const LiveShootingSession&)> presentOpened;
    std::function<void()> closeOpened;
    std::function<void()> refreshOpenedStorage;
    std::function<void()> browseAllGroups;  // the workspace's group filter back to all
    std::function<void()> presentWorkspace;
    // The navigation rule for a new live shooting; true opens the workspace. Unset: true.
    std::function<bool(const UUID&)> liveSessionCreatedOpensWorkspace;
    std::function<void(const std::filesystem::path&)> reveal;  // select the item in the file manager
    // Starts a photo transfer between two shootings (the presenter runs and shows it).
    std::function<void(const UUID& sourceID, const UUID& destinationID, const std::set<std::string>& photoIDs,
                       bool offerLiveSwitch)>
        startPhotoTransfer;
    // Clean-up of a deleted shooting, called on the worker queue. Unset: the disk caches of
    // Mac/ImagePipeline (ShootingThumbnailDiskCache, ShootingPreviewDiskCache).
    std::function<void(const UUID& libraryID, const UUID& sessionID)> removeThumbnailSession;
    std::function<void(const UUID& sessionID)> removePreviewSession;
    std::function<void(const UUID& sessionID)> removeFromSessionIndex;
    std::function<void(const UUID& sessionID)> retireSnapshot;
    std::function<void(const UUID& libraryID)> removeThumbnailLibrary;
    // Review flags of photos (the review-flag store).
    std::function<void(const std::string& photoID, const PortableShootingReview&)> adoptReview;
    std::function<void(const std::set<std::string>& photoIDs)> forgetReviewFlags;
    // Localized text for the copy suffix; unset: the application's catalogue.
    std::function<std::string(std::string_view key)> text;
    // A shooting was deleted, before the republication: what is kept of it in memory goes.
    std::function<void(const UUID& sessionID)> shootingRemoved;
    // Another library is active, before the republication: nothing of the previous one may remain.
    std::function<void()> libraryChanged;
  };

  // The disk operations, replaceable for tests; unset ones use ShootingLibraryTransfer on the store.
  // Called on the worker queue, except locateExternal (main queue).
  struct Operations {
    std::function<std::expected<LiveShootingSession, StoreError>(const UUID&, const std::string& suffix)>
        duplicate;
    std::function<std::expected<LibraryReceipt, ShootingLibraryCopyError>(
        const UUID&, const std::filesystem::path&, const ShootingCopyReporter&)>
        copyToLibrary;
    std::function<std::expected<LiveShootingSession, StoreError>(const LibraryReceipt&)> keepCopy;
    std::function<bool(const LibraryReceipt&)> deleteSource;
    // Re-links a moved external shooting to `folder`; unset: the store's locateExternal. An error
    // without a store case (a bookmark that could not be made) is shown as a plain failure.
    std::function<std::expected<void, std::optional<StoreError>>(const UUID&,
                                                                 const std::filesystem::path& folder)>
        locateExternal;
  };

  // `store` and `catalog` outlive this object.
  ReceiverShootingActions(LiveShootingStore& store, ShootingLibraryCatalog& catalog, Hooks hooks,
                          Operations operations = {}, DispatchQueue worker = DispatchQueue::global());

  // The library copy being shown; none when no sheet is shown.
  Published<std::optional<ShootingTransferSheet>> shootingTransfer{*this};
  // The receipt of the last finished library copy, waiting for keep or delete source.
  const std::optional<LibraryReceipt>& transferReceipt() const { return transferReceipt_; }

  // ---- Shooting lifecycle ----
  // True when the opened shooting is live now. With `endingCurrent` another live shooting is ended
  // first; when the opened one is then refused, the ended one is made live again.
  bool reactivateOpenedShooting(bool endingCurrent);
  // Ends the live shooting only while it is the opened one.
  void endLiveShooting();
  // True when the shooting is live and opened. A refusal after ending the current one restores it.
  bool activateLiveShooting(const UUID& sessionID, bool endingCurrent);
  // Switches the live shooting to `sessionID`; on any failure the previous one is live again if possible.
  bool adoptLiveShooting(const UUID& sessionID);
  void duplicateLiveShooting(const UUID& sessionID);
  void deleteLiveShooting(const UUID& sessionID);
  // `folder`: the folder the user chose for the moved shooting.
  void locateLiveShooting(const UUID& sessionID, const std::filesystem::path& folder);
  void showLiveShootingInFinder(const UUID& sessionID);

  // ---- Libraries: every change passes one gate that refuses while a shooting is live ----
  void createShootingLibrary(const std::filesystem::path& url);
  void openShootingLibrary(const std::filesystem::path& url);
  void useLocalShootingLibrary();
  void activateShootingLibrary(const UUID& libraryID);
  // Drops a known library and its cached thumbnails; the local default and unknown IDs are left alone.
  void forgetShootingLibrary(const UUID& libraryID);

  // ---- Transfers ----
  // Photos of the opened shooting into another shooting of the library.
  void beginShootingTransfer(const UUID& destinationID, const std::set<std::string>& photoIDs,
                             bool offerLiveSwitch);
  // False (with the notice) when the shooting is live: the library panel is not to be shown.
  bool mayMoveLiveShootingToLibrary(const UUID& sessionID);
  // The package the user chose in the panel: registered, then the copy starts.
  void moveLiveShootingToLibrary(const UUID& sessionID, const std::filesystem::path& packageURL);
  void moveLiveShooting(const UUID& sessionID, const UUID& libraryID);
  void cancelShootingTransfer();
  void revealTransferResidue();
  void keepTransferredShooting();
  void deleteTransferredSource();
  // The window closed the sheet: the receipt is dropped with it.
  void dismissShootingTransfer();

 private:
  void presentManageError(StoreError error);
  void presentLibraryError(ShootingLibraryCatalogError error);
  void notice(std::string_view key);
  void publish();
  std::optional<UUID> liveSessionID() const;
  void endLive();
  std::optional<LiveShootingSession> reactivate(const UUID& sessionID);
  bool presentOpened(const LiveShootingSession& session);
  void switchShootingLibrary(const std::function<std::expected<void, ShootingLibraryCatalogError>()>& change);
  void beginLibraryCopy(const UUID& sessionID, const std::filesystem::path& libraryRoot,
                        const std::string& libraryName);
  void finishLibraryCopy(const std::expected<LibraryReceipt, ShootingLibraryCopyError>& result,
                         const std::shared_ptr<ShootingTransferCancellation>& cancellation,
                         const ShootingTransferSheet& started);
  // Runs on the worker queue.
  void removeCachedShootingPreviews(const UUID& sessionID);
  std::string libraryName(const std::optional<UUID>& libraryID, const std::filesystem::path& url) const;

  LiveShootingStore& store_;
  ShootingLibraryCatalog& catalog_;
  Hooks hooks_;
  Operations operations_;
  DispatchQueue worker_;
  std::shared_ptr<ShootingTransferCancellation> transferCancellation_ =
      std::make_shared<ShootingTransferCancellation>();
  std::optional<LibraryReceipt> transferReceipt_;
};

}  // namespace kelmora
