#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mac/LiveShooting/ReceiverLiveBridge.hpp"
#include "Mac/LiveShooting/ReceiverLiveWorkspace.hpp"
#include "Mac/LiveShooting/ReceiverShootingActions.hpp"
#include "Mac/Receiver/MacReceiverService.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/Published.hpp"
#include "Platform/Observation/Subscription.hpp"
#include "Shared/Transfer/LibraryShootTransferChoices.hpp"
#include "Shared/Transfer/LiveOriginalArrival.hpp"

namespace kelmora {

class CameraTransferHooks;
class LiveShootingCoordinator;
class LiveShootingStore;
class LiveShootingStoreAttributeCatalog;
class LiveShootingStoreLibraryAccess;
class MountWatcher;
class NotificationCenter;
class ReceiverLiveGroupActions;
class ReceiverLiveStatus;
class ShootingAttributeCatalogAccess;
class ShootingLibraryCatalog;
class ShootingFileImportPresenter;
class ShootingPhotoFlags;
class ShootingTransferPresenter;
class ShootingPresetStore;
class ShootingReviewSync;
struct ShootingPreset;

// Everything the receiver holds for live shooting, made together and wired once: the coordinator, the
// library catalog, the bridge to the phones, the published live status, and the group, shooting and
// library actions. The coordinator's change callbacks reach the status publication (which also pushes
// the directory to every phone); deleting a shooting or switching the library drops the phones'
// capture-attribute records of what is gone.
//
// Use: `create`, `install` into the receiver's options, `MacReceiverService::make`, then `attach` the
// made receiver (which publishes once). Main queue only. Every closure it hands out holds it (or the
// part it reaches) weakly, so once it is gone late callbacks do nothing; the receiver may outlive it or
// go first. The store (and the preset store) are not owned and outlive it. A change of the mount table
// (a volume mounted or unmounted) makes the store retry its unsaved shootings at once. The review marks of
// the active library's shootings are pulled into the review flags when this is made and after each
// library switch, and pushed back into the shootings after each change of the flags.
//
// It answers its shooting actions itself (ReceiverShootingPresentation, ReceiverShootingLifecycle) over
// the status, the coordinator, the transfer presenter and the review flags; the actions hold it weakly.
class ReceiverLiveSide : public ObservableObject,
                         public ReceiverShootingPresentation,
                         public ReceiverShootingLifecycle,
                         public std::enable_shared_from_this<ReceiverLiveSide> {
 public:
  struct Environment {
    LiveShootingStore* store = nullptr;      // none: LiveShootingStore::shared()
    ShootingPresetStore* presets = nullptr;  // none: ShootingPresetStore::shared()
    ShootingPhotoFlags* flags = nullptr;     // none: ShootingPhotoFlags::shared()
    // Where the flags announce their changes; none: the application's centre.
    NotificationCenter* notifications = nullptr;
    // The folder of known-libraries.json; none: "Shooting Library" in the application's data folder,
    // into which the file an earlier build kept in the data folder itself is moved once.
    std::optional<std::filesystem::path> catalogDirectory;
    // The local default library package; none: the library the store has open when this is made.
    std::optional<std::filesystem::path> localDefaultLibrary;
    // Where live photos are staged; none: the bridge's private default.
    std::optional<std::filesystem::path> stagingDirectory;
    // The receiver's camera transfer hooks (the same object goes into its options); none: inert ones.
    std::shared_ptr<CameraTransferHooks> camera;
    // The shooting workspace model: what changed, the originals that arrived, the photos a move trashes;
    // none: no workspace is told (every shooting counts as shown).
    std::shared_ptr<ReceiverLiveWorkspace> workspace;
    // The photos' files or marks changed at `at` (the review sync wrote their marks into the
    // shooting); none: nobody hears of it.
    std::function<void(const std::set<std::string>& photoIDs, Date at)> noteContentModified;
    std::function<std::optional<std::filesystem::path>()> chooseLocateFolder;
    // Selects an item in the file manager (the shooting actions' reveal); none: nothing is shown.
    std::function<void(const std::filesystem::path&)> reveal;
    // What goes with a deleted shooting outside the store; none: the disk caches alone.
    std::shared_ptr<ShootingRemovalCleanup> cleanup;
    ReceiverShootingActions::Operations operations;
    DispatchQueue worker = DispatchQueue::global();
    // The mount table whose changes make the store retry its unsaved shootings at once; none: the
    // process's own.
    std::optional<std::filesystem::path> mountTable;
  };

  // Makes the parts; the catalog reads known-libraries.json and may move the store to the remembered
  // library (blocking file work, once at start-up).
  static std::shared_ptr<ReceiverLiveSide> create(Environment environment);
  ~ReceiverLiveSide() override;
  ReceiverLiveSide(const ReceiverLiveSide&) = delete;
  ReceiverLiveSide& operator=(const ReceiverLiveSide&) = delete;

  // Hands the bridge to the receiver's options (held weakly there); before MacReceiverService::make.
  void install(MacReceiverService::Options& options);
  // Wires the coordinator to `receiver`, publishes the status and pushes the directory; call once.
  void attach(const std::shared_ptr<MacReceiverService>& receiver);

  // The localized text of the last refused or failed shooting or library action; never cleared here.
  Published<std::optional<std::string>> shootingManageNotice{*this};

  LiveShootingStore& store() { return store_; }
  LiveShootingCoordinator& coordinator() { return *coordinator_; }
  ShootingLibraryCatalog& catalog() { return *catalog_; }
  ReceiverLiveBridge& bridge() { return *bridge_; }
  ReceiverLiveStatus& status() { return *status_; }
  ReceiverLiveGroupActions& groupActions() { return *groupActions_; }
  ReceiverShootingActions& shootingActions() { return *shootingActions_; }
  ShootingReviewSync& reviewSync() { return *reviewSync_; }
  // The store's shootings as the attribute editor sheet reads and saves their catalogs.
  ShootingAttributeCatalogAccess& attributeCatalog();
  // The stored shooting as the store holds it now; none when it is not loaded (the creation sheet reads
  // the shooting it made). Any thread (the store locks itself).
  std::optional<LiveShootingSession> storedSession(const UUID& sessionID) const;
  // Gives a shooting being created the preset's catalog and white balance and writes it; false for an
  // unknown shooting.
  bool applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset);
  // The preset store the preset actions use (the environment's, else the shared one).
  ShootingPresetStore& presets() { return *presets_; }
  // The file import the import card shows; the live panel's import button calls its start.
  const std::shared_ptr<ShootingFileImportPresenter>& fileImport() const { return fileImport_; }
  // The photo transfer between shootings the transfer card shows.
  const std::shared_ptr<ShootingTransferPresenter>& transfer() const { return transfer_; }
  // The shootings the workspace's transfer picker offers for photos of `sourceSessionID` (the shooting the
  // workspace shows). The store logs the picker session and its audit beside the transfer card's source.
  std::vector<LibraryShootTransferChoice> transferTargets(const UUID& sourceSessionID) const;
  // Nothing when the mount table could not be watched (the store then retries on its timer only).
  MountWatcher* mountWatcher() { return mounts_.get(); }

  // Asks for one status publication at the next main-queue turn (the workspace model's live-record
  // callback, the creation sheet).
  void publishLiveShootingStatus();
  // Renames the active library; a refusal becomes the manage notice. The phones hear the new name.
  void renameActiveLibrary(const std::string& name);
  // Where the window asks to show the shooting workspace (activate and adopt call it).
  void setOnPresentShootingWorkspace(std::function<void()> callback);

 private:
  explicit ReceiverLiveSide(LiveShootingStore& store);
  void build(Environment environment);
  void makeFileImport();
  void makeStatus(Environment& environment);
  void makeTransfer();
  void observeReviewsAndMounts(Environment& environment);

  // ReceiverShootingPresentation
  void notice(std::string_view key) override;
  std::string text(std::string_view key) override;
  void publishStatus() override;
  std::optional<UUID> openedSessionID() override;
  void setOpenedSessionID(const UUID& sessionID) override;
  bool presentOpened(const LiveShootingSession& session) override;
  void closeOpened() override;
  void refreshOpenedStorage() override;
  void browseAllGroups() override;
  void presentWorkspace() override;
  bool liveSessionCreatedOpensWorkspace(const UUID& sessionID) override;
  void startPhotoTransfer(const UUID& sourceID, const UUID& destinationID,
                          const std::set<std::string>& photoIDs, bool offerLiveSwitch) override;
  void reveal(const std::filesystem::path& item) override;
  // ReceiverShootingLifecycle
  std::optional<UUID> liveSessionID() override;
  void endLive() override;
  std::optional<LiveShootingSession> reactivate(const UUID& sessionID) override;
  void shootingRemoved(const UUID& sessionID) override;
  void libraryChanged() override;
  void adoptReview(const std::string& photoID, const PortableShootingReview& review) override;
  void forgetReviewFlags(const std::set<std::string>& photoIDs) override;

  LiveShootingStore& store_;
  std::unique_ptr<LiveShootingStoreAttributeCatalog> attributeCatalog_;
  std::shared_ptr<ReceiverLiveWorkspace> workspace_;      // before the parts that tell it
  std::shared_ptr<LiveShootingCoordinator> coordinator_;  // shared with the bridge
  std::unique_ptr<LiveShootingStoreLibraryAccess> libraryAccess_;
  std::unique_ptr<ShootingLibraryCatalog> catalog_;
  std::shared_ptr<ReceiverLiveBridge> bridge_;
  std::shared_ptr<ReceiverLiveStatus> status_;
  std::unique_ptr<ReceiverLiveGroupActions> groupActions_;
  std::shared_ptr<ReceiverShootingActions> shootingActions_;
  ShootingPresetStore* presets_ = nullptr;
  ShootingPhotoFlags* flags_ = nullptr;
  std::function<void(const std::filesystem::path&)> reveal_;
  std::function<void()> presentShootingWorkspace_;
  std::unique_ptr<MountWatcher> mounts_;
  std::unique_ptr<ShootingReviewSync> reviewSync_;
  std::shared_ptr<ShootingFileImportPresenter> fileImport_;
  std::shared_ptr<ShootingTransferPresenter> transfer_;
  Subscription reviewObserver_;
  bool attached_ = false;
};

}  // namespace kelmora
