#include "Mac/LiveShooting/ReceiverLiveSide.hpp"

#include <utility>
#include <variant>

#include "Mac/CatalogEditor/LiveShootingStoreAttributeCatalog.hpp"
#include "Mac/Foundation/L.hpp"
#include "Mac/Library/KelmoraLibraryLocation.hpp"
#include "Mac/Library/ShootingLibraryCatalog.hpp"
#include "Mac/LiveShooting/LiveShootingCoordinator.hpp"
#include "Mac/LiveShooting/ReceiverLiveGroupActions.hpp"
#include "Mac/LiveShooting/ReceiverLiveStatus.hpp"
#include "Mac/LiveShooting/ShootingFileImportPresenter.hpp"
#include "Mac/LiveShooting/ShootingReviewSync.hpp"
#include "Mac/LiveShooting/ShootingTransferPresenter.hpp"
#include "Mac/Presets/ShootingPresetStore.hpp"
#include "Mac/Receiver/CameraTransferHooks.hpp"
#include "Mac/Store/LiveShootingStore.hpp"
#include "Mac/Store/LiveShootingStoreLibraryAccess.hpp"
#include "Mac/Store/ShootingLibraryListing.hpp"
#include "Mac/Store/ShootingPhotoEdits.hpp"
#include "Mac/Store/UnsavedShootingRetry.hpp"
#include "Mac/Versions/ShootingPhotoFlags.hpp"
#include "Platform/Dispatch/DispatchPrecondition.hpp"
#include "Platform/FileSystem/FileSystem.hpp"
#include "Platform/Observation/NotificationCenter.hpp"
#include "Platform/Volumes/MountWatcher.hpp"
#include "Shared/Library/KnownLibrariesFile.hpp"
#include "Shared/Shell/MacShootingNavigation.hpp"

namespace kelmora {

namespace {

// Earlier builds kept known-libraries.json directly in the application's data folder; it now lies beside
// access.json. The move never replaces a file already in the new place, and one that fails leaves the
// old file where it is: the catalog then starts as it does without a file, and nothing is lost.
std::filesystem::path defaultCatalogDirectory() {
  const std::filesystem::path directory = KelmoraLibraryLocation::shootingLibraryDirectory();
  const std::filesystem::path earlier =
      KelmoraLibraryLocation::applicationSupportDirectory() / KnownLibrariesFile::fileName;
  if (FileSystem::createDirectories(directory))
    // As said above: a move that fails leaves the old file, and the catalog starts as without one.
    (void)FileSystem::moveNoReplace(earlier, directory / KnownLibrariesFile::fileName);
  return directory;
}

// The marks a transfer copied, as the target now holds them under the new keys.
void adoptTransferredReviews(const LiveShootingStore& store, const UUID& target,
                             const LibraryShootTransferReport& report, ShootingPhotoFlags& flags) {
  if (report.transferred.empty()) return;
  const auto session = store.session(target);
  if (!session || !session->reviews) return;
  for (const auto& item : report.transferred) {
    if (auto it = session->reviews->find(item.destinationPhotoID); it != session->reviews->end())
      flags.adoptPortable(item.destinationPhotoID, it->second);
  }
}

// The imports run through the coordinator (held weakly); their photos are shown to the workspace while
// it exists.
class ImportServices final : public ShootingFileImportPresenter::Services {
 public:
  ImportServices(std::weak_ptr<LiveShootingCoordinator> coordinator,
                 std::weak_ptr<ReceiverLiveWorkspace> workspace)
      : coordinator_(std::move(coordinator)), workspace_(std::move(workspace)) {}

  std::shared_ptr<ShootingImportCancellation> startImport(
      const UUID& sessionID, std::vector<std::filesystem::path> urls, std::optional<UUID> groupID,
      ShootingFileImportPresenter::Progress progress, ShootingFileImportPresenter::Imported imported,
      ShootingFileImportPresenter::Completion completion) override {
    auto coordinator = coordinator_.lock();
    if (!coordinator) return nullptr;
    return coordinator->startImageImport(sessionID, std::move(urls), groupID, std::move(progress),
                                         std::move(imported), std::move(completion));
  }
  std::optional<std::filesystem::path> originalURL(const UUID& sessionID,
                                                   std::string_view committedName) override {
    auto coordinator = coordinator_.lock();
    return coordinator ? coordinator->originalURL(sessionID, committedName) : std::nullopt;
  }
  void presentLiveOriginals(std::vector<LiveOriginalArrival> arrivals) override {
    if (auto shown = workspace_.lock()) shown->presentLiveOriginals(std::move(arrivals));
  }

 private:
  std::weak_ptr<LiveShootingCoordinator> coordinator_;
  std::weak_ptr<ReceiverLiveWorkspace> workspace_;
};

// Photo transfers between shootings: the workspace's transfer menu starts them (through the actions),
// the transfer card shows them. A transfer brings its copied marks into the flags under the new keys,
// as a duplicate does, whether or not the card still follows the run. The coordinator, the workspace
// and the live side are held weakly; the store and the flags outlive the live side.
class TransferServices final : public ShootingTransferPresenter::Services {
 public:
  TransferServices(std::weak_ptr<LiveShootingCoordinator> coordinator, ShootingPhotoFlags& flags,
                   LiveShootingStore& store, std::weak_ptr<ReceiverLiveWorkspace> workspace,
                   std::weak_ptr<ReceiverLiveSide> side)
      : coordinator_(std::move(coordinator)),
        flags_(flags),
        store_(store),
        workspace_(std::move(workspace)),
        side_(std::move(side)) {}

  std::shared_ptr<ShootingImportCancellation> startTransfer(
      const UUID& from, const UUID& to, std::vector<std::string> photoIDs,
      ShootingTransferPresenter::Progress progress,
      ShootingTransferPresenter::Completion completion) override {
    auto coordinator = coordinator_.lock();
    if (!coordinator) return nullptr;
    return coordinator->startShootingTransfer(
        from, to, std::move(photoIDs), std::move(progress),
        [flags = &flags_, store = &store_, to,
         completion = std::move(completion)](const LibraryShootTransferReport& report) {
          adoptTransferredReviews(*store, to, report, *flags);
          if (completion) completion(report);
        });
  }
  std::optional<std::string> shootingName(const UUID& id) override {
    auto session = store_.session(id);
    return session ? std::optional(session->name) : std::nullopt;
  }
  void trashPhotos(const std::set<std::string>& photoIDs) override {
    if (auto shown = workspace_.lock()) shown->trashPhotos(photoIDs);
  }
  bool adoptLiveShooting(const UUID& id) override {
    auto side = side_.lock();
    return side && side->shootingActions().adoptLiveShooting(id);
  }

 private:
  std::weak_ptr<LiveShootingCoordinator> coordinator_;
  ShootingPhotoFlags& flags_;
  LiveShootingStore& store_;
  std::weak_ptr<ReceiverLiveWorkspace> workspace_;
  std::weak_ptr<ReceiverLiveSide> side_;
};

}  // namespace

std::shared_ptr<ReceiverLiveSide> ReceiverLiveSide::create(Environment environment) {
  LiveShootingStore& store = environment.store ? *environment.store : LiveShootingStore::shared();
  std::shared_ptr<ReceiverLiveSide> side(new ReceiverLiveSide(store));
  // The hooks need weak_from_this, which exists only once the shared_ptr owns the object.
  side->build(std::move(environment));
  return side;
}

ReceiverLiveSide::ReceiverLiveSide(LiveShootingStore& store)
    : store_(store), attributeCatalog_(std::make_unique<LiveShootingStoreAttributeCatalog>(store)) {}

// The bridge and the actions reference the coordinator and the catalog: they go first. A commit still
// running on a connection queue holds the bridge, and through it the coordinator.
ReceiverLiveSide::~ReceiverLiveSide() {
  reviewObserver_.cancel();
  mounts_.reset();
  bridge_->detach();
  shootingActions_.reset();
  groupActions_.reset();
  status_.reset();
  bridge_.reset();
  catalog_.reset();
  libraryAccess_.reset();
  coordinator_.reset();
}

void ReceiverLiveSide::build(Environment environment) {
  dispatchPreconditionOnMain("ReceiverLiveSide::build");
  workspace_ = std::move(environment.workspace);
  coordinator_ = std::make_shared<LiveShootingCoordinator>(store_);
  libraryAccess_ = std::make_unique<LiveShootingStoreLibraryAccess>(store_);
  const std::filesystem::path localDefault = environment.localDefaultLibrary.value_or(store_.root());
  catalog_ = std::make_unique<ShootingLibraryCatalog>(
      *libraryAccess_,
      environment.catalogDirectory ? *environment.catalogDirectory : defaultCatalogDirectory(), localDefault);

  auto camera = environment.camera ? environment.camera : CameraTransferHooks::makeInert();
  bridge_ = std::make_shared<ReceiverLiveBridge>(*coordinator_, store_, catalog_.get(), camera);
  bridge_->stagingDirectory = environment.stagingDirectory;
  bridge_->keepAlive = coordinator_;
  bridge_->notices().workspace = workspace_;

  makeFileImport();
  makeStatus(environment);
  ShootingPresetStore& presets = environment.presets ? *environment.presets : ShootingPresetStore::shared();
  presets_ = &presets;
  groupActions_ =
      std::make_unique<ReceiverLiveGroupActions>(store_, *coordinator_, *status_, presets, workspace_.get());
  flags_ = environment.flags ? environment.flags : &ShootingPhotoFlags::shared();
  reviewSync_ =
      std::make_unique<ShootingReviewSync>(store_, *flags_, std::move(environment.noteContentModified));
  makeTransfer();

  reveal_ = std::move(environment.reveal);
  ReceiverShootingActions::Hosts hosts{weak_from_this(), weak_from_this(), std::move(environment.cleanup)};
  shootingActions_ = std::make_shared<ReceiverShootingActions>(
      store_, *catalog_, std::move(hosts), std::move(environment.operations), std::move(environment.worker));
  observeReviewsAndMounts(environment);
}

// File imports: the live panel starts them, the import card shows them.
void ReceiverLiveSide::makeFileImport() {
  fileImport_ =
      ShootingFileImportPresenter::create(std::make_shared<ImportServices>(coordinator_, workspace_));
}

void ReceiverLiveSide::makeStatus(Environment& environment) {
  std::weak_ptr<ReceiverLiveSide> weak = weak_from_this();
  ReceiverLiveStatus::Hooks statusHooks;
  statusHooks.workspace = workspace_.get();
  // The transfer card belongs to the opened shooting: closing or changing it resets the presenter.
  statusHooks.resetTransferPresenter = [weak] {
    if (auto self = weak.lock(); self && self->transfer_) self->transfer_->reset();
  };
  statusHooks.chooseLocateFolder = std::move(environment.chooseLocateFolder);
  status_ = ReceiverLiveStatus::create(store_, *coordinator_, std::move(statusHooks));

  // The notices hop to the main queue before they ask; the status coalesces what one turn asks.
  bridge_->notices().status = status_;
}

// The transfer card's runs, over the coordinator, the store, the flags and the workspace.
void ReceiverLiveSide::makeTransfer() {
  transfer_ = ShootingTransferPresenter::create(
      std::make_shared<TransferServices>(coordinator_, *flags_, store_, workspace_, weak_from_this()));
}

void ReceiverLiveSide::observeReviewsAndMounts(Environment& environment) {
  std::weak_ptr<ReceiverLiveSide> weak = weak_from_this();
  // The pull runs before the observer exists, so its adoptions (which announce nothing anyway) push
  // nothing back.
  reviewSync_->pull();
  NotificationCenter& center =
      environment.notifications ? *environment.notifications : NotificationCenter::shared();
  reviewObserver_ =
      center.observe<ShootingPhotoFlags::DidChange>([weak](const ShootingPhotoFlags::DidChange&) {
        if (auto self = weak.lock()) self->reviewSync_->push();
      });

  // A volume that comes back (or a new one) may take the writes that failed; no need to wait for the
  // store's back-off.
  MountWatcher::Options mountOptions;
  if (environment.mountTable) mountOptions.mountTable = *environment.mountTable;
  mounts_ = MountWatcher::start(
      [weak] {
        if (auto self = weak.lock()) self->store_.unsaved().volumesDidChange();
      },
      std::move(mountOptions));
}

void ReceiverLiveSide::install(MacReceiverService::Options& options) {
  options.liveShooting = bridge_;
}

void ReceiverLiveSide::attach(const std::shared_ptr<MacReceiverService>& receiver) {
  dispatchPreconditionOnMain("ReceiverLiveSide::attach");
  if (attached_) return;
  attached_ = true;
  // The bridge asks for a publication; it is run now so the status reflects the store as loaded.
  bridge_->attach(receiver);
  status_->flushPendingPublication();
}

ShootingAttributeCatalogAccess& ReceiverLiveSide::attributeCatalog() {
  return *attributeCatalog_;
}

std::optional<LiveShootingSession> ReceiverLiveSide::storedSession(const UUID& sessionID) const {
  return store_.session(sessionID);
}

bool ReceiverLiveSide::applyShootingPreset(const UUID& sessionID, const ShootingPreset& preset) {
  return store_.edits().applyShootingPreset(sessionID, preset);
}

std::vector<LibraryShootTransferChoice> ReceiverLiveSide::transferTargets(const UUID& sourceSessionID) const {
  // The picker session and the audit are logged by the store; the choices are the answer. The transfer
  // card's source goes with the workspace's, so the log shows a card still following another shooting.
  return store_.listing().transferTargets(sourceSessionID, transfer_->sourceSessionID()).choices;
}

void ReceiverLiveSide::publishLiveShootingStatus() {
  status_->publishLiveShootingStatus();
}

void ReceiverLiveSide::renameActiveLibrary(const std::string& name) {
  dispatchPreconditionOnMain("ReceiverLiveSide::renameActiveLibrary");
  if (auto renamed = catalog_->renameActiveLibrary(name); !renamed) {
    notice(libraryNoticeKey(renamed.error()));
    return;
  }
  status_->publishLiveShootingStatus();
}

void ReceiverLiveSide::setOnPresentShootingWorkspace(std::function<void()> callback) {
  presentShootingWorkspace_ = std::move(callback);
}

// ---- what the shooting actions ask ----

void ReceiverLiveSide::notice(std::string_view key) {
  shootingManageNotice = L::text(key);
}

std::string ReceiverLiveSide::text(std::string_view key) {
  return L::text(key);
}

void ReceiverLiveSide::publishStatus() {
  status_->publishLiveShootingStatus();
}

std::optional<UUID> ReceiverLiveSide::openedSessionID() {
  return status_->openedLiveSessionID.value();
}

void ReceiverLiveSide::setOpenedSessionID(const UUID& sessionID) {
  status_->openedLiveSessionID = sessionID;
}

bool ReceiverLiveSide::presentOpened(const LiveShootingSession& session) {
  return status_->presentOpenedLiveSession(session);
}

void ReceiverLiveSide::closeOpened() {
  status_->closeOpenedShooting();
}

void ReceiverLiveSide::refreshOpenedStorage() {
  status_->refreshOpenedStorage();
}

void ReceiverLiveSide::browseAllGroups() {
  if (workspace_) workspace_->browseAllGroups();
}

void ReceiverLiveSide::presentWorkspace() {
  if (presentShootingWorkspace_) {
    // A copy: the window may replace its callback while it runs.
    auto present = presentShootingWorkspace_;
    present();
  }
}

bool ReceiverLiveSide::liveSessionCreatedOpensWorkspace(const UUID& sessionID) {
  return std::holds_alternative<MacShootingNavigation::OpenLiveWorkspace>(
      MacShootingNavigation::request(MacShootingNavigation::LiveSessionCreated{sessionID}));
}

void ReceiverLiveSide::startPhotoTransfer(const UUID& sourceID, const UUID& destinationID,
                                          const std::set<std::string>& photoIDs, bool offerLiveSwitch) {
  transfer_->start(sourceID, destinationID, photoIDs, offerLiveSwitch);
}

void ReceiverLiveSide::reveal(const std::filesystem::path& item) {
  if (reveal_) reveal_(item);
}

// The store's active shooting: the coordinator makes and ends shootings through it.
std::optional<UUID> ReceiverLiveSide::liveSessionID() {
  auto active = store_.currentActive();
  return active ? std::optional(active->sessionID) : std::nullopt;
}

void ReceiverLiveSide::endLive() {
  coordinator_->endSession();
}

std::optional<LiveShootingSession> ReceiverLiveSide::reactivate(const UUID& sessionID) {
  return coordinator_->reactivateSession(sessionID);
}

void ReceiverLiveSide::shootingRemoved(const UUID& sessionID) {
  coordinator_->forgetActiveAttributes(sessionID);
}

void ReceiverLiveSide::libraryChanged() {
  coordinator_->forgetAllActiveAttributes();
  // The new library's marks were never pulled: without them the next push would blank its reviews.
  reviewSync_->pull();
}

void ReceiverLiveSide::adoptReview(const std::string& photoID, const PortableShootingReview& review) {
  flags_->adoptPortable(photoID, review);
}

void ReceiverLiveSide::forgetReviewFlags(const std::set<std::string>& photoIDs) {
  flags_->forget(photoIDs);
}

}  // namespace kelmora
