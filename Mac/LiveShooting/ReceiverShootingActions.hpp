#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/ReceiverShootingLifecycle.hpp"
#include "Mac/LiveShooting/ReceiverShootingPresentation.hpp"
#include "Mac/LiveShooting/ShootingRemovalCleanup.hpp"
#include "Mac/LiveShooting/ShootingTransferSheet.hpp"
#include "Mac/Store/ShootingRemovalPlan.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"

namespace kelmora {

class LiveShootingStore;
enum class StoreError;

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
// libraries. A model of the main queue: every member is called there, and so are its hosts, but for
// the clean-up, which runs on the worker queue. Disk work (duplicate, delete, library copy, keep,
// delete source) runs on `worker` holding this object weakly and reports back with one main-queue
// dispatch each; a copy's progress costs one dispatch per report. Refusals reach the user as one notice key
// through `ReceiverShootingPresentation::notice`; preconditions that fail silently return false or do
// nothing. Create with std::make_shared (the background work holds it weakly).
class ReceiverShootingActions : public ObservableObject,
                                public std::enable_shared_from_this<ReceiverShootingActions> {
 public:
  // Whom the actions ask. The presentation and the lifecycle are held weakly: background work may
  // bring a result back after their owner (the receiver's live side) is gone, and then nothing is
  // asked. The clean-up is shared with the worker queue; none: ShootingDiskCacheCleanup.
  struct Hosts {
    std::weak_ptr<ReceiverShootingPresentation> presentation;
    std::weak_ptr<ReceiverShootingLifecycle> lifecycle;
    std::shared_ptr<ShootingRemovalCleanup> cleanup;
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
  ReceiverShootingActions(LiveShootingStore& store, ShootingLibraryCatalog& catalog, Hosts hosts,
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
  // What deleting the shooting would do with its files, for the confirmation: `answer` runs on the main
  // queue once its folder was looked at (off it); instead, a shooting that cannot be deleted (gone, live)
  // gets the notice that says why.
  void planLiveShootingDelete(const UUID& sessionID, std::function<void(const ShootingRemovalPlan&)> answer);
  // Moves the shooting's folder to the Trash and forgets it; `permanently`: deletes the folder for good,
  // only where the user confirmed that (no Trash takes it), taking of the files nothing of the shooting
  // names only those in `confirmedUnnamedFiles` (the list the confirmation showed). A refusal is told as
  // a notice.
  void deleteLiveShooting(const UUID& sessionID, bool permanently = false,
                          std::vector<std::string> confirmedUnnamedFiles = {});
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
  std::optional<UUID> openedSessionID() const;
  void closeOpenedIf(const UUID& sessionID);
  // The presentation or the lifecycle while their owner lives; none once it is gone.
  std::shared_ptr<ReceiverShootingPresentation> presentation() const { return presentation_.lock(); }
  std::shared_ptr<ReceiverShootingLifecycle> lifecycle() const { return lifecycle_.lock(); }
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
  std::weak_ptr<ReceiverShootingPresentation> presentation_;
  std::weak_ptr<ReceiverShootingLifecycle> lifecycle_;
  std::shared_ptr<ShootingRemovalCleanup> cleanup_;
  Operations operations_;
  DispatchQueue worker_;
  std::shared_ptr<ShootingTransferCancellation> transferCancellation_ =
      std::make_shared<ShootingTransferCancellation>();
  std::optional<LibraryReceipt> transferReceipt_;
};

}  // namespace kelmora
